/*
 * Reduces a battle to one number per sampled second, with a short hash per living unit beside it.
 * Tracking fixes the unit list once, and each sample then walks it, hashes the units still there
 * and folds those values into the total. A unit is known by its slot in that list, so tracking has
 * to come before sampling. The rest turns hashes into text and back, as fixed-width hex for totals
 * and base64 for unit lists, and both readers refuse malformed text.
 */
#include "game/replay/state_hash.h"

#include <algorithm>
#include <cstdio>

#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_manager.h"

namespace game {

uint64_t HashUnit(uint32_t index, const NPCBehaviour& unit) {
    // The order and choice of fields are part of the value: changing either makes hashes already
    // written to records disagree.
    Fnv1a h;
    h.AddU32(index);
    h.AddU32(static_cast<uint32_t>(unit.Team));
    const engine::Vector3 p = const_cast<NPCBehaviour&>(unit).transform()->position();
    h.AddFloat(p.x);
    h.AddFloat(p.y);
    h.AddFloat(p.z);
    h.AddFloat(unit.Health);
    h.AddU32(static_cast<uint32_t>(unit.CurrentState()));
    return h.value();
}

void StateHasher::TrackBattleUnits() {
    units_.clear();
    NPCManager* m = NPCManager::Instance();
    // Without a manager the list stays empty, and a sample then hashes nothing but a count of
    // zero.
    if (!m) return;
    std::vector<NPCBehaviour*> all;
    for (const NPCs& e : m->TeamA_NPC)
        if (NPCBehaviour* u = e.AI.get()) all.push_back(u);
    for (const NPCs& e : m->TeamB_NPC)
        if (NPCBehaviour* u = e.AI.get()) all.push_back(u);
    // Instance ids grow with creation, so this is the order units were made in,
    // whichever team they joined.
    std::sort(all.begin(), all.end(), [](const NPCBehaviour* a, const NPCBehaviour* b) {
        return a->GetInstanceID() < b->GetInstanceID();
    });
    for (NPCBehaviour* u : all) units_.emplace_back(u);
}

StateSample StateHasher::Sample(int second) const {
    StateSample s;
    s.second = second;
    Fnv1a total;
    for (size_t i = 0; i < units_.size(); ++i) {
        const NPCBehaviour* u = units_[i].get();
        // A unit that is gone keeps its slot, so the others are not renumbered: with slot 1 of
        // three empty, the sample lists 0 and 2.
        if (!u) continue;
        const uint64_t h = HashUnit(static_cast<uint32_t>(i), *u);
        total.AddU64(h);
        // The list keeps 32 bits per unit, both halves folded together, while the total above
        // takes all 64.
        s.units.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(h ^ (h >> 32))});
    }
    total.AddU64(s.units.size());
    s.hash = total.value();
    return s;
}

std::string HashHex(uint64_t h) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

bool ParseHashHex(const std::string& s, uint64_t& out) {
    // Accepts just what HashHex writes, 16 digits in lower case; `out` is left alone on failure.
    if (s.size() != 16) return false;
    uint64_t v = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    out = v;
    return true;
}

namespace {
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int B64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

void PutU32(std::string& out, uint32_t v) {
    // Lowest byte first whatever the machine: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
}  // namespace

std::string PackUnits(const std::vector<UnitHash>& units) {
    std::string raw;
    raw.reserve(units.size() * 8);
    for (const UnitHash& u : units) {
        PutU32(raw, u.index);
        PutU32(raw, u.hash);
    }
    // Whole groups only: 8 bytes per unit is padded to a multiple of 3 by '='.
    std::string out;
    out.reserve((raw.size() + 2) / 3 * 4);
    // One unit is 8 bytes, so two full groups and a rest of 2 bytes: 12 characters, the last one
    // '='.
    for (size_t i = 0; i < raw.size(); i += 3) {
        uint32_t n = static_cast<unsigned char>(raw[i]) << 16;
        if (i + 1 < raw.size()) n |= static_cast<unsigned char>(raw[i + 1]) << 8;
        if (i + 2 < raw.size()) n |= static_cast<unsigned char>(raw[i + 2]);
        out.push_back(kB64[(n >> 18) & 63]);
        out.push_back(kB64[(n >> 12) & 63]);
        out.push_back(i + 1 < raw.size() ? kB64[(n >> 6) & 63] : '=');
        out.push_back(i + 2 < raw.size() ? kB64[n & 63] : '=');
    }
    return out;
}

bool UnpackUnits(const std::string& text, std::vector<UnitHash>& out, size_t maxUnits) {
    out.clear();
    if (text.size() % 4 != 0) return false;
    // Bounds the work before anything is decoded; the 2 spare bytes allow for padding. For one
    // unit the limit is 10: 12 characters count as 9 and pass, 16 count as 12 and fail.
    if (text.size() / 4 * 3 > maxUnits * 8 + 2) return false;
    std::string raw;
    raw.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // '=' may stand just in the last two places of the last group, and nothing else may
            // follow it.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++pad;
            } else if (pad > 0 || (v[k] = B64Value(c)) < 0) {
                return false;
            }
        }
        uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        raw.push_back(static_cast<char>((n >> 16) & 0xff));
        if (pad < 2) raw.push_back(static_cast<char>((n >> 8) & 0xff));
        if (pad < 1) raw.push_back(static_cast<char>(n & 0xff));
    }
    if (raw.size() % 8 != 0) return false;
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(static_cast<unsigned char>(raw[at + i])) << (8 * i);
        return v;
    };
    for (size_t i = 0; i < raw.size(); i += 8) out.push_back({u32(i), u32(i + 4)});
    return true;
}

}  // namespace game
