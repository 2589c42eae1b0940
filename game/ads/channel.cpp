/*
 * Converts channels to and from text with plain comparisons and switches and keeps no state; names
 * round-trip for the five enumerators, while folder names differ for XIAOMI and HUAWEI.
 */
#include "game/ads/channel.h"

namespace game {

std::optional<Channel> ChannelFromName(const std::string& name) {
    if (name == "NONE") return Channel::NONE;
    if (name == "OPPO") return Channel::OPPO;
    if (name == "VIVO") return Channel::VIVO;
    if (name == "XIAOMI") return Channel::XIAOMI;
    if (name == "HUAWEI") return Channel::HUAWEI;
    return std::nullopt;
}

const char* ChannelName(Channel channel) {
    switch (channel) {
        case Channel::NONE:
            return "NONE";
        case Channel::OPPO:
            return "OPPO";
        case Channel::VIVO:
            return "VIVO";
        case Channel::XIAOMI:
            return "XIAOMI";
        case Channel::HUAWEI:
            return "HUAWEI";
    }
    // Reached only by a value outside the enumerators, such as a number cast from data;
    // ChannelFromName does not take this text back.
    return "UNKNOWN";
}

const char* ChannelFolder(Channel channel) {
    switch (channel) {
        case Channel::OPPO:
            return "OPPO";
        case Channel::VIVO:
            return "VIVO";
        case Channel::XIAOMI:
            return "XM";
        case Channel::HUAWEI:
            return "HW";
        default:
            return "";
    }
}

// Any value not listed here, NONE included, gives false.
bool IsAdChannel(Channel channel) {
    return channel == Channel::OPPO || channel == Channel::VIVO || channel == Channel::XIAOMI ||
           channel == Channel::HUAWEI;
}

}  // namespace game
