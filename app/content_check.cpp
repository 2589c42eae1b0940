#include "app/content_check.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace armybattle {

namespace fs = std::filesystem;
using engine::Json;

namespace {

// What the game loads by name beside the unit folders and the levels. The ad
// and consent folders are those of every shipped channel, as a build can be
// switched between them.
std::vector<std::string> FixedNames() {
    std::vector<std::string> names = {"GameMeta",    "Levels/Levels", "Ad/Settings", "Consent/Links",
                                      "QORAdBridge", "QORTools",      "Art/Parts"};
    for (const char* f : {"HW", "OPPO", "VIVO", "XM"}) {
        for (const char* n : {"banner", "icon", "native_banner", "native_interstitial", "native_patch",
                              "native_template", "reward"})
            names.push_back(std::string("Ad/Init/") + f + "/" + n);
        for (const char* n : {"cpat", "flo", "ins", "nat", "pat", "pau", "video"})
            names.push_back(std::string("Ad/Req/") + f + "/" + n);
    }
    for (const char* f : {"HUAWEI", "NONE", "OPPO", "VIVO", "XIAOMI"})
        for (const char* n : {"AgeAppropriate", "PrivacyPolicy", "UserAgreement"})
            names.push_back(std::string("Consent/") + f + "/" + n);
    for (const char* n :
         {"AgePanelDark", "AgePanelLight", "CloseDark", "CloseLight", "PanelDark", "PanelLight"})
        names.push_back(std::string("Consent/Sprites/") + n);
    // The result screens' icons and the placement and label texts.
    for (const char* n : {"ArmyLost", "Labels", "Place", "Remove", "TimeUp"})
        names.push_back(std::string("UI/") + n);
    names.push_back("Fields/Meadow");  // the sandbox's field
    for (const char* n : {"Arrow", "BloodEffect", "BulletRay", "DragonHit", "Explosion", "FireBreath",
                          "Fireball", "MuzzleFlash", "Rock"})
        names.push_back(std::string("Army/Projectiles/") + n);
    return names;
}

enum class Found { Missing, Malformed, Good };

// Reads one asset straight from the folder (not through the cache, which
// would log its own line for the same fault).
Found Read(const fs::path& file, Json& doc, std::string& why) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return Found::Missing;
    std::ifstream in(file, std::ios::binary);
    if (!fs::is_regular_file(file, ec) || !in) {
        why = "cannot be read";
        return Found::Malformed;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    if (!engine::ParseJson(buf.str(), doc, &why)) return Found::Malformed;
    if (!doc.is_object()) {
        why = "not a JSON object";
        return Found::Malformed;
    }
    return Found::Good;
}

// Shape faults that make a whole file useless to its loader.
std::string ShapeFault(const std::string& name, const Json& doc) {
    if (name == "GameMeta" && !(doc.contains("MetaData") && doc["MetaData"].is_array()))
        return "no \"MetaData\" list";
    if (name == "Consent/Links")
        for (auto& [k, v] : doc.items())
            if (!v.is_string()) return "\"" + k + "\" is not an address";
    return "";
}

// Strings in a data file that name another data file (a unit's projectile,
// a panel's sprite). Other prefixes name assets that code registers.
void CollectReferences(const Json& j, std::vector<std::string>& out) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if ((s.rfind("Army/", 0) == 0 || s.rfind("Consent/", 0) == 0) && s.size() < 200 &&
            s.find("..") == std::string::npos)
            out.push_back(s);
    } else if (j.is_structured()) {
        for (const Json& v : j) CollectReferences(v, out);
    }
}

struct Checker {
    fs::path root = engine::Resources::ContentDir();
    std::vector<std::string> lines;
    std::set<std::string> checked;
    std::vector<std::string> referenced;

    // Every file a checked file names, once.
    void CheckReferenced() {
        while (!referenced.empty()) {
            std::string name = referenced.back();
            referenced.pop_back();
            if (!checked.count(name)) Check(name);
        }
    }

    // Checks `name`; the document when it is usable.
    bool Check(const std::string& name, Json* out = nullptr) {
        checked.insert(name);
        // A name with its own extension is a plain file (a shipped page the
        // consent links open), not a data asset: it only has to be there.
        const fs::path own(name);
        if (own.has_extension() && own.extension() != ".json") {
            std::error_code ec;
            if (fs::is_regular_file(root / own, ec)) return true;
            lines.push_back("Content: " + name + " missing");
            return false;
        }
        Json doc;
        std::string why;
        Found f = Read(root / (name + ".json"), doc, why);
        if (f == Found::Good) why = ShapeFault(name, doc);
        if (f == Found::Missing)
            lines.push_back("Content: " + name + ".json missing");
        else if (!why.empty())
            lines.push_back("Content: " + name + ".json malformed (" + why.substr(0, 160) + ")");
        if (f != Found::Good || !why.empty()) return false;
        CollectReferences(doc, referenced);
        if (out) *out = std::move(doc);
        return true;
    }
};

// Catalogue rows, else the numbered unit folders there are.
std::vector<int> UnitIds(const Json* meta, const fs::path& root) {
    std::vector<int> ids;
    if (meta) {
        for (size_t i = 0; i < (*meta)["MetaData"].size(); ++i) ids.push_back(static_cast<int>(i));
        return ids;
    }
    std::error_code ec;
    for (auto it = fs::directory_iterator(root / "Army", ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (!n.empty() && n.size() < 6 && std::all_of(n.begin(), n.end(), ::isdigit))
            ids.push_back(std::stoi(n));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

std::vector<std::string> CheckContent() {
    Checker c;
    std::error_code ec;
    if (!fs::is_directory(c.root, ec)) {
        c.lines.push_back("Content: the folder " + c.root.string() + " is missing");
    } else {
        Json meta, levels;
        bool haveMeta = false, haveLevels = false;
        for (const std::string& name : FixedNames()) {
            if (name == "GameMeta")
                haveMeta = c.Check(name, &meta);
            else if (name == "Levels/Levels")
                haveLevels = c.Check(name, &levels);
            else
                c.Check(name);
        }
        for (int id : UnitIds(haveMeta ? &meta : nullptr, c.root)) {
            std::string n = std::to_string(id);
            c.Check("Army/" + n + "/" + n);
            c.Check("Army/" + n + "/Icon/" + n);
        }
        int playable = haveLevels && levels.value("PlayableLevels", Json()).is_number_integer()
                           ? levels["PlayableLevels"].get<int>()
                           : 0;
        for (int n = 1; n <= std::clamp(playable, 0, 1000); ++n) {
            Json level;
            if (!c.Check("Levels/Level_" + std::to_string(n), &level)) continue;
            // The level's field, when it names one the game would load.
            auto field = level.find("field");
            if (field != level.end() && field->is_string()) {
                const std::string& f = field->get_ref<const std::string&>();
                if (!f.empty() && f.size() < 64 &&
                    std::all_of(f.begin(), f.end(),
                                [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); }) &&
                    !c.checked.count("Fields/" + f))
                    c.Check("Fields/" + f);
            }
        }
        c.CheckReferenced();
        // Anything else in the folder is at least readable JSON.
        for (auto it = fs::recursive_directory_iterator(c.root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().extension() != ".json") continue;
            std::string rel = fs::relative(it->path(), c.root, ec).replace_extension().generic_string();
            if (!ec && !c.checked.count(rel)) c.Check(rel);
        }
        c.CheckReferenced();
    }
    for (const std::string& line : c.lines) engine::Debug::LogError(line);
    return c.lines;
}

}  // namespace armybattle
