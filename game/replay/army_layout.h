// Army layouts as small JSON files a player can keep and send: named lists of
// units (team, catalogue ID, upgrade level, position, rotation). A layout from
// outside is checked field by field and never trusted.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "game/replay/battle_record.h"

namespace game {

constexpr const char* kLayoutFormat = "armybattle-layout";
constexpr int kLayoutFormatVersion = 1;
constexpr size_t kMaxLayoutBytes = 1u << 20;
constexpr size_t kMaxLayoutUnits = 2000;
constexpr const char* kLayoutFolder = "Layouts";

struct ArmyLayout {
    std::string name;
    std::vector<Placement> units;
};

engine::Json LayoutToJson(const ArmyLayout& layout);
// `forcedTeam` >= 0 puts every unit on that team (a batch's team-A side).
bool LayoutFromJson(const engine::Json& j, ArmyLayout& out, std::string& error, int forcedTeam = -1);
// Reads a layout file given from outside; `error` names the file and field.
bool ReadLayoutFile(const std::string& path, ArmyLayout& out, std::string& error);
// Writes a layout file atomically (export).
bool WriteLayoutFile(const std::string& path, const ArmyLayout& layout, std::string& error);

// Named layouts in the data folder: a safe file name for a player's name.
std::string LayoutDir();
std::string LayoutPathFor(const std::string& name);
bool SaveLayout(const ArmyLayout& layout, std::string& error);
bool LoadLayout(const std::string& name, ArmyLayout& out, std::string& error);

// What a level allows when a layout is loaded into it.
struct LayoutRules {
    bool sandbox = false;
    int cash = 0;  // team-A cash of the level
    int cap = 0;   // team-A unit cap (sandbox: per team)
    int capB = 0;
    // Rectangles on the ground (x, z) where each team may stand.
    struct Area {
        float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
        bool Contains(engine::Vector3 p) const {
            return p.x >= minX && p.x <= maxX && p.z >= minZ && p.z <= maxZ;
        }
    };
    Area gridA, gridB;
    bool hasGrids = false;
    // Catalogue IDs the player may place: a regular class must be unlocked,
    // an epic unit bought.
    std::function<bool(int id)> allowed;
    std::function<int(int id, int upgrade)> price;  // < 0: no such unit
    std::function<int(int id)> upgradeOf;           // the player's level of that unit
};

struct LayoutFit {
    std::vector<Placement> kept;
    std::vector<std::string> leftOut;  // one message per unit left out, saying why
};

// Keeps what the rules allow, in layout order; the rest is listed with the reason.
LayoutFit FitLayout(const ArmyLayout& layout, const LayoutRules& rules);

}  // namespace game
