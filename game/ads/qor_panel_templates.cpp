#include "game/ads/qor_panel_templates.h"

#include <memory>
#include <string>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "engine/ui/back_key.h"
#include "engine/ui/scroll_text.h"
#include "engine/ui/ui.h"
#include "engine/ui/widgets.h"
#include "game/ads/consent_script.h"
#include "game/ads/qor_age_appropriate.h"
#include "game/ads/qor_btn.h"
#include "game/ads/qor_privacy_policy.h"
#include "game/ads/tiao_kuan.h"

namespace game {

namespace {

using engine::widgets::UIObject;

// The channel variants in the panel's fixed order, then the template's own.
void LoadConfigs(QORPanel* p, const std::string& kind) {
    // A null result is pushed as well, because the position identifies the channel: if XIAOMI's
    // asset is missing, index 1 holds null and VIVO stays at index 2.
    for (const char* folder : {"HUAWEI", "XIAOMI", "VIVO", "OPPO"})
        p->configs.push_back(QORPanelConfig::Load(ConsentAssetName(folder, kind)));
    p->config = QORPanelConfig::Load(ConsentAssetName("NONE", kind));
}

// Backdrop (it also swallows taps meant for the screen below), the panel
// frame, the text and the close button in the frame's upper right corner.
template <class PanelT>
engine::GameObject* BuildPanel(engine::Transform* parent, const std::string& name, const std::string& kind,
                               bool masked) {
    engine::GameObject* root = UIObject(name, parent);
    root->GetComponent<engine::RectTransform>()->Stretch();
    root->AddComponent<engine::Image>()->color = {0, 0, 0, 0.55f};
    auto* p = root->AddComponent<PanelT>();

    engine::GameObject* frame = UIObject("Panel", root->transform);
    frame->GetComponent<engine::RectTransform>()->SetSizeDelta({700, 820});
    p->panel = frame->AddComponent<engine::Image>();
    engine::widgets::Skin(p->panel.get());

    engine::Transform* textParent = frame->transform;
    if constexpr (requires { p->maskView; }) {
        if (masked) {
            engine::GameObject* mask = UIObject("Mask", frame->transform);
            mask->GetComponent<engine::RectTransform>()->Stretch();
            auto* img = mask->AddComponent<engine::Image>();
            img->color = {1, 1, 1, 0};
            img->raycastTarget = false;
            p->maskView = img;
            textParent = mask->transform;
        }
    }
    engine::GameObject* text = UIObject("Content", textParent);
    text->GetComponent<engine::RectTransform>()->Stretch();
    auto* t = text->AddComponent<engine::Text>();
    t->fontSize = engine::widgets::kSmallText;
    t->alignment = engine::TextAnchor::UpperLeft;
    p->content = t;
    // Policies are longer than their frame: they scroll inside it.
    text->AddComponent<engine::ScrollText>();

    engine::GameObject* closeObj = UIObject("Close", frame->transform);
    auto* rt = closeObj->GetComponent<engine::RectTransform>();
    rt->SetAnchors({1, 1}, {1, 1});
    rt->pivot = {1, 1};
    rt->SetSizeDelta({64, 64});
    rt->SetAnchoredPosition({-12, -12});
    p->close = closeObj->AddComponent<engine::Image>();
    // The channel's close sprite is a plain square; the cross says what it does.
    engine::GameObject* cross = UIObject("Cross", closeObj->transform);
    cross->GetComponent<engine::RectTransform>()->Stretch();
    auto* x = cross->AddComponent<engine::Text>();
    x->text = "×";
    x->fontSize = 48;
    x->color = {0.45f, 0.45f, 0.5f, 1};
    engine::Ref<QORPanel> self(p);
    closeObj->AddComponent<engine::Button>()->onClick.AddListener([self] {
        if (QORPanel* panel = self.get()) panel->ClosePanel();
    });
    // The back key closes the panel like its cross; the press is then used,
    // so the host does not ask whether to quit.
    root->AddComponent<engine::BackKeyHandler>()->AddPanel(root, [self] {
        if (QORPanel* panel = self.get()) panel->ClosePanel();
    });

    LoadConfigs(p, kind);
    return root;
}

}  // namespace

void RegisterConsentPanelTemplates() {
    // Once per engine context: every context registers the game again.
    struct Once {
        bool done = false;
    };
    bool& done = engine::Context::Current().Part<Once>().done;
    if (done) return;
    done = true;
    engine::Resources::RegisterPrefab(
        kPrivacyPolicyTemplate,
        std::make_shared<engine::FunctionPrefab>("PrivacyPolicy", [](engine::Transform* parent) {
            return BuildPanel<QORPrivacyPolicy>(parent, "PrivacyPolicy", "PrivacyPolicy", true);
        }));
    engine::Resources::RegisterPrefab(
        kAgeAppropriateTemplate,
        std::make_shared<engine::FunctionPrefab>("AgeAppropriateTips", [](engine::Transform* parent) {
            return BuildPanel<QORAgeAppropriate>(parent, "AgeAppropriateTips", "AgeAppropriate", false);
        }));
}

void RegisterConsentComponents() {
    // Once per engine context: every context registers the game again.
    struct Once {
        bool done = false;
    };
    bool& done = engine::Context::Current().Part<Once>().done;
    if (done) return;
    done = true;
    engine::ComponentFactory::RegisterType<QORPrivacyPolicy>("QORPrivacyPolicy");
    engine::ComponentFactory::RegisterType<QORAgeAppropriate>("QORAgeAppropriate");
    engine::ComponentFactory::RegisterType<QORBtn>("QORBtn");
    engine::ComponentFactory::RegisterType<TiaoKuan>("TiaoKuan");
    engine::ComponentFactory::RegisterType<ConsentScript>("ConsentScript");
    RegisterConsentPanelTemplates();
}

}  // namespace game
