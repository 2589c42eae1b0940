/*
 * Turns army layouts into JSON and back, stores them as files, and sorts a layout's units into
 * those a level accepts and those it does not. Reading runs from a size-limited file through a
 * depth-limited parse to LayoutFromJson, and each stage puts its own place in front of the error
 * text. SaveLayout and LoadLayout add the mapping from a layout's name to a file path. FitLayout
 * works on a layout already in memory and touches no file.
 */
#include "game/replay/army_layout.h"

#include <filesystem>

#include "engine/storage/paths.h"
#include "game/replay/outside_file.h"

namespace game {

engine::Json LayoutToJson(const ArmyLayout& layout) {
    engine::Json units = engine::Json::array();
    for (const Placement& p : layout.units) units.push_back(PlacementToJson(p));
    return {{"format", kLayoutFormat},
            {"formatVersion", kLayoutFormatVersion},
            {"name", layout.name},
            {"units", units}};
}

// On failure `out` may hold the name and the units read so far, so use it only when the result is
// true. The returns use the comma operator: they set `error`, then yield false.
bool LayoutFromJson(const engine::Json& j, ArmyLayout& out, std::string& error, int forcedTeam) {
    out = ArmyLayout{};
    if (!j.is_object()) return error = "the layout is not an object", false;
    auto format = j.find("format");
    if (format == j.end() || !format->is_string() || *format != kLayoutFormat)
        return error = std::string("format: expected \"") + kLayoutFormat + "\"", false;
    auto version = j.find("formatVersion");
    if (version == j.end() || !version->is_number_integer() || *version != kLayoutFormatVersion)
        return error = "formatVersion: expected " + std::to_string(kLayoutFormatVersion), false;
    auto name = j.find("name");
    // The name may be missing and then stays empty, but one that is present must be valid.
    if (name != j.end()) {
        if (!name->is_string() || name->get_ref<const std::string&>().size() > 64)
            return error = "name: expected a string of at most 64 bytes", false;
        out.name = name->get<std::string>();
    }
    auto units = j.find("units");
    if (units == j.end() || !units->is_array()) return error = "units: expected a list", false;
    // Checked before the loop, so an oversized list is refused without reading a single unit.
    if (units->size() > kMaxLayoutUnits)
        return error = "units: " + std::to_string(units->size()) + " units, at most " +
                       std::to_string(kMaxLayoutUnits) + " are read",
               false;
    for (size_t i = 0; i < units->size(); ++i) {
        engine::Json u = (*units)[i];
        // Written into the copy before it is parsed, so an entry with a missing or wrong team
        // still passes when the caller sets the team.
        if (forcedTeam >= 0 && u.is_object()) u["team"] = TeamName(forcedTeam);
        Placement p;
        std::string why;
        // The index is joined to the field's own message, as in "units[3].id: expected a catalogue
        // ID".
        if (!PlacementFromJson(u, p, why)) return error = "units[" + std::to_string(i) + "]." + why, false;
        out.units.push_back(p);
    }
    return true;
}

bool ReadLayoutFile(const std::string& path, ArmyLayout& out, std::string& error) {
    std::string text, why;
    if (!ReadBoundedFile(path, kMaxLayoutBytes, text, why)) return error = path + ": " + why, false;
    engine::Json doc;
    // A layout is three levels deep; anything deeper is not one.
    if (!engine::ParseJson(text, doc, &why, 8)) return error = path + ": not JSON (" + why + ")", false;
    if (!LayoutFromJson(doc, out, why)) return error = path + ": " + why, false;
    return true;
}

bool WriteLayoutFile(const std::string& path, const ArmyLayout& layout, std::string& error) {
    return engine::Storage::WriteFileAtomic(path, engine::DumpJson(LayoutToJson(layout), 2) + "\n", &error);
}

std::string LayoutDir() {
    return engine::Storage::PathIn(kLayoutFolder);
}

// The percent sign is itself encoded, so two different names never give the same string: "a b"
// becomes "a%20b", and "a%20b" becomes "a%2520b".
std::string LayoutPathFor(const std::string& name) {
    // The player's name never becomes a path: letters and digits stay, the rest
    // is spelled out as hex, so "../x" cannot leave the folder.
    std::string safe;
    // Read as unsigned, so bytes above 127 print as two hex digits; a negative value would widen
    // and overflow the four-byte buffer's room for "%", two digits and the terminator.
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_') {
            safe.push_back(static_cast<char>(c));
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02x", c);
            safe += buf;
        }
    }
    // A lone "%" cannot clash with another name, because an encoded byte always has two digits
    // after it.
    if (safe.empty()) safe = "%";
    return (std::filesystem::path(LayoutDir()) / (safe + ".json")).string();
}

// The same 64-byte limit as in LayoutFromJson, so a saved name can be read back. An empty name is
// refused here although the reader accepts it.
bool SaveLayout(const ArmyLayout& layout, std::string& error) {
    if (layout.name.empty() || layout.name.size() > 64) return error = "name: 1 to 64 bytes", false;
    if (!engine::Storage::CreateFolder(LayoutDir(), &error)) return false;
    return WriteLayoutFile(LayoutPathFor(layout.name), layout, error);
}

bool LoadLayout(const std::string& name, ArmyLayout& out, std::string& error) {
    return ReadLayoutFile(LayoutPathFor(name), out, error);
}

// Each unit ends up either in kept or in leftOut with the first reason that applies. Only kept
// units use up cap and cash.
LayoutFit FitLayout(const ArmyLayout& layout, const LayoutRules& rules) {
    LayoutFit fit;
    int cash = rules.cash, countA = 0, countB = 0;
    for (size_t i = 0; i < layout.units.size(); ++i) {
        Placement p = layout.units[i];
        const std::string who = "unit " + std::to_string(i + 1) + " (ID " + std::to_string(p.id) + ")";
        if (p.team == 1 && !rules.sandbox) {
            fit.leftOut.push_back(who + ": team B is the level's own");
            continue;
        }
        // The price at upgrade 0 serves as the test for a known ID. Without a price function every
        // unit stops here, which is why the later call needs no check.
        const int price = rules.price ? rules.price(p.id, 0) : -1;
        if (price < 0) {
            fit.leftOut.push_back(who + ": no such unit in the catalogue");
            continue;
        }
        if (rules.allowed && !rules.allowed(p.id)) {
            fit.leftOut.push_back(who + ": its class is locked or the unit is not bought");
            continue;
        }
        if (rules.hasGrids && !(p.team == 0 ? rules.gridA : rules.gridB).Contains(p.position)) {
            fit.leftOut.push_back(who + ": outside the placement grid");
            continue;
        }
        // A reference, so the increment at the end of the loop reaches the right team's counter.
        int& count = p.team == 0 ? countA : countB;
        const int cap = p.team == 0 ? rules.cap : rules.capB;
        if (count >= cap) {
            fit.leftOut.push_back(who + ": the unit cap of " + std::to_string(cap) + " is reached");
            continue;
        }
        // A layout carries no upgrades of its own: units come at the player's level.
        p.upgrade = rules.upgradeOf ? rules.upgradeOf(p.id) : 0;
        const int cost = rules.price(p.id, p.upgrade);
        if (!rules.sandbox) {
            // A unit that is too dear does not end the loop. With 100 cash and costs of 60, 50 and
            // 40, the first and third are kept. A cost equal to the cash left still fits.
            if (cost > cash) {
                fit.leftOut.push_back(who + ": costs " + std::to_string(cost) + ", " + std::to_string(cash) +
                                      " cash left");
                continue;
            }
            cash -= cost;
        }
        ++count;
        fit.kept.push_back(p);
    }
    return fit;
}

}  // namespace game
