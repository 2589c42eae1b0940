/*
 * Keeps a single consent canvas alive across scene loads and opens its two panels on demand. Awake
 * settles which canvas survives and sets its scaling. Requests arrive through OnMessage or the two
 * public methods and all end in the shared Show, which builds a panel at its first request and
 * reuses the kept instance afterwards.
 */
#include "game/ads/qor_tools.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/screen.h"
#include "engine/ui/ui.h"
#include "game/ads/qor_panel_templates.h"

namespace game {

// A 2400 x 1080 screen gives 1 - 1920 / 2400 = 0.2; at 1280 x 720 the raw value is -0.5 and
// becomes 0. The longer side counts, so portrait and landscape give the same result.
float QORTools::MatchFactor(int screenWidth, int screenHeight) {
    const double longSide = static_cast<double>(std::max(screenWidth, screenHeight));
    if (!(longSide > 0)) return 0.0f;
    return static_cast<float>(std::max(0.0, 1.0 - 1920.0 / longSide));
}

void QORTools::Awake() {
    // The template itself is named "QORTools", so only another object counts.
    for (engine::GameObject* g : engine::Engine::Get().Objects())
        if (g && g != gameObject && g->alive() && g->name == "QORTools") {
            // The newcomer gives way, so panels already opened under the older canvas stay with
            // it.
            engine::Object::Destroy(gameObject);
            return;
        }
    gameObject->name = "QORTools";
    if (auto* scaler = GetComponent<engine::CanvasScaler>())
        scaler->matchWidthOrHeight = MatchFactor(engine::Screen::width(), engine::Screen::height());
    engine::Object::DontDestroyOnLoad(gameObject);
}

void QORTools::FromJson(const engine::Json& j, const engine::PrefabContext&) {
    std::string path;
    // If the load yields null, Show falls back to the default template name.
    if (engine::Read(j, "privacyPolicy", path)) privacyPolicy = engine::Resources::LoadPrefab(path);
    if (engine::Read(j, "AgeAppropriateTips", path)) AgeAppropriateTips = engine::Resources::LoadPrefab(path);
}

bool QORTools::OnMessage(const std::string& method, const std::string&) {
    if (method == "ShowPrivacyPolicy") {
        ShowPrivacyPolicy();
        return true;
    }
    if (method == "ShowAgeAppropriateTips") {
        ShowAgeAppropriateTips();
        return true;
    }
    return false;
}

// Both references point at members, so a template found by the fallback name and the panel built
// from it are kept for the next request.
void QORTools::Show(const engine::Prefab*& prefab, const char* fallbackName,
                    engine::Ref<engine::GameObject>& instance) {
    engine::GameObject* obj = instance.get();
    if (!obj) {
        if (!prefab) {
            // Registration has to come before the lookup, which goes by name.
            RegisterConsentPanelTemplates();
            prefab = engine::Resources::LoadPrefab(fallbackName);
        }
        if (!prefab) {
            engine::Debug::LogError(std::string("QORTools: no panel template \"") + fallbackName + "\"");
            return;
        }
        obj = engine::Instantiate(prefab, transform());
        if (!obj) return;
        if (auto* rt = obj->GetComponent<engine::RectTransform>()) {
            rt->Stretch();
            rt->SetOffsetMin({0, 0});
            rt->SetOffsetMax({0, 0});
        }
        instance = obj;
    }
    obj->transform->SetLocalScale(engine::Vector3::one());
    // Last sibling: the newest opened panel draws above the other.
    obj->transform->SetAsLastSibling();
    obj->SetActive(true);
}

void QORTools::ShowPrivacyPolicy() {
    Show(privacyPolicy, kPrivacyPolicyTemplate, privacyPolicyObj);
}

void QORTools::ShowAgeAppropriateTips() {
    Show(AgeAppropriateTips, kAgeAppropriateTemplate, AgeAppropriateTipsObj);
}

}  // namespace game
