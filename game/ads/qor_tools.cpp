#include "game/ads/qor_tools.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/ui/canvas.h"

namespace game {

void QORTools::Awake() {
    // The template itself is named "QORTools", so only another object counts.
    for (engine::GameObject* g : engine::Engine::Get().Objects())
        if (g && g != gameObject && g->alive() && g->name == "QORTools") {
            engine::Object::Destroy(gameObject);
            return;
        }
    gameObject->name = "QORTools";
    if (auto* scaler = GetComponent<engine::CanvasScaler>()) {
        // Screens with a long side of 1920 px match by width; longer ones lean to height.
        float longSide = static_cast<float>(std::max(engine::Screen::width, engine::Screen::height));
        float match = longSide > 0 ? 1.0f - 1920.0f / longSide : 0.0f;
        scaler->matchWidthOrHeight = std::max(0.0f, match);
    }
    engine::Object::DontDestroyOnLoad(gameObject);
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

void QORTools::ShowPrivacyPolicy() {
    engine::Debug::Log("QORTools: the privacy policy panel is not built yet");
}
void QORTools::ShowAgeAppropriateTips() {
    engine::Debug::Log("QORTools: the age-appropriateness panel is not built yet");
}

}  // namespace game
