// The text and look of one consent panel for one channel: a data asset such as
// "Consent/OPPO/PrivacyPolicy".
#pragma once

#include <memory>
#include <string>

#include "engine/core/json.h"

namespace engine {
struct Sprite;
}

namespace game {

enum class QORWordColor { BLACK = 0, WHITE = 1 };

struct QORPanelConfig {
    std::string content;
    const engine::Sprite* close = nullptr;
    const engine::Sprite* panel = nullptr;
    int top = 0;
    int bottom = 0;
    int right = 0;
    int left = 0;
    QORWordColor color = QORWordColor::BLACK;

    // The sprite names as the asset gives them; kept for panels whose sprites
    // are not registered (the renderer then draws plain rectangles).
    std::string closeName;
    std::string panelName;

    // Members of the wrong type keep their defaults, with a log line; a colour
    // other than 0 or 1 reads as BLACK.
    static QORPanelConfig FromJson(const engine::Json& doc, const std::string& assetName);
    // Null (with a log line) when the asset is missing or not an object.
    static std::shared_ptr<QORPanelConfig> Load(const std::string& assetName);
};

struct QORAgeAppropriateConfig : QORPanelConfig {};
struct QORPrivacyPolicyConfig : QORPanelConfig {};

// The asset of a panel kind ("PrivacyPolicy", "AgeAppropriate") for a channel
// folder ("NONE", "HUAWEI", "XIAOMI", "VIVO", "OPPO").
std::string ConsentAssetName(const std::string& channelFolder, const std::string& kind);

}  // namespace game
