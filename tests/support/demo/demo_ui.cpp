// The demo's canvas: one button that counts its clicks in a stored setting, so
// the driver's click and dump settings can be seen working end to end.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/storage/settings.h"
#include "engine/ui/ui.h"
#include "tests/support/demo/demo_scene.h"

namespace armybattle {

void BuildDemoCanvas() {
    using namespace engine;
    GameObject* canvasObj = CreateGameObject("DemoCanvas");
    canvasObj->SetLayer(kUILayer);
    canvasObj->AddComponent<RectTransform>();
    canvasObj->AddComponent<Canvas>();
    auto* scaler = canvasObj->AddComponent<CanvasScaler>();
    scaler->referenceResolution = {1280, 720};
    scaler->matchWidthOrHeight = 0.5f;

    GameObject* button = CreateGameObject("DemoButton", canvasObj->transform);
    button->SetLayer(kUILayer);
    auto* rect = button->AddComponent<RectTransform>();
    rect->SetSizeDelta({240, 72});
    rect->SetAnchoredPosition({0, -240});
    button->AddComponent<Image>()->color = {0.2f, 0.45f, 0.85f, 1};
    button->AddComponent<Button>()->onClick.AddListener([] {
        int clicks = engine::PlayerPrefs::GetInt("DemoClicks") + 1;
        engine::PlayerPrefs::SetInt("DemoClicks", clicks);
        Debug::Log("DemoButton clicked " + std::to_string(clicks) + " times");
    });

    GameObject* label = CreateGameObject("DemoLabel", button->transform);
    label->SetLayer(kUILayer);
    label->AddComponent<RectTransform>()->Stretch();
    auto* text = label->AddComponent<Text>();
    text->text = "点我 Click";
    text->color = Color::white();
}

}  // namespace armybattle
