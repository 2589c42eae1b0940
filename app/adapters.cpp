/*
 * Passes settings and UI calls on to the engine and turns its list of UI elements into JSON.
 * Settings go straight through PlayerPrefs, so no copy is kept here that could go stale. A failed
 * click comes back as false plus one fixed reason.
 */
#include "app/adapters.h"

#include <cmath>

#include "engine/storage/paths.h"
#include "engine/storage/settings.h"
#include "engine/ui/ui.h"

namespace armybattle::Modules {

bool SetDataDir(const std::string& dir) {
    engine::Storage::SetDataDir(dir);
    return true;
}
std::vector<std::pair<std::string, int>> AllSettings() { return engine::PlayerPrefs::All(); }
void SetSetting(const std::string& key, int value) { engine::PlayerPrefs::SetInt(key, value); }
int GetSetting(const std::string& key) { return engine::PlayerPrefs::GetInt(key); }

bool ClickUI(engine::GameObject* obj, std::string* error) {
    if (engine::UI::Click(obj)) return true;
    // Click gives only true or false, so the text names the possible causes together; a null error
    // pointer means the caller does not want it.
    if (error) *error = "inactive, covered, not on a canvas or not clickable";
    return false;
}

engine::Json DumpUI() {
    using engine::Json;
    Json elements = Json::array();
    // Two decimals: 12.3456 becomes 1234.56, then 1235, then about 12.35.
    auto r2 = [](float v) { return std::round(v * 100.0f) / 100.0f; };
    for (const engine::UIElementInfo& e : engine::UI::Dump()) {
        Json o = Json::object();
        o["name"] = e.name;
        o["path"] = e.path;
        if (!e.type.empty()) o["type"] = e.type;
        o["active"] = e.active;
        o["rect"] = Json::array({r2(e.rect.x), r2(e.rect.y), r2(e.rect.width), r2(e.rect.height)});
        if (!e.text.empty()) o["text"] = e.text;
        o["interactable"] = e.interactable;
        if (e.type == "Slider" || e.type == "Toggle") o["value"] = e.value;
        elements.push_back(o);
    }
    return Json{{"elements", elements}};
}

}  // namespace armybattle::Modules
