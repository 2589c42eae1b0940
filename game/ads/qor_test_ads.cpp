#include "game/ads/qor_test_ads.h"

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/screen.h"
#include "engine/ui/ui.h"
#include "engine/ui/widgets.h"
#include "game/ads/ad_scheduler.h"

namespace game {

namespace {
// Kept per engine context, like the bridge's slot; Start fills it and OnDestroy empties it.
engine::Ref<QORTestAds>& Harness() {
    struct HarnessPart {
        engine::Ref<QORTestAds> value{};
    };
    return engine::Context::Current().Part<HarnessPart>().value;
}

// An unset or vanished plate is simply skipped, so the close methods need no check of their own.
void Hide(const engine::Ref<engine::GameObject>& obj) {
    if (auto* g = obj.get()) g->SetActive(false);
}

using engine::widgets::UIObject;

// A plain coloured plate that takes taps (the stand-in ads are tapped).
engine::GameObject* Picture(const std::string& name, engine::Transform* parent, engine::Color color) {
    engine::GameObject* g = UIObject(name, parent);
    g->AddComponent<engine::Image>()->color = color;
    return g;
}

// The stand-in's caption over the whole plate.
void Caption(const std::string& text, engine::Transform* parent) {
    engine::Text* t = engine::widgets::LabelAt("Text", parent, {0.5f, 0.5f}, {0, 0}, {0, 0}, text,
                                               engine::widgets::kSmallText);
    // Stretch makes the label fill its parent, which is why it is created with a zero size.
    t->GetComponent<engine::RectTransform>()->Stretch();
    t->color = engine::Color::black();
}

// A test control: a button under the strip that calls `fn` on the harness.
void Control(engine::Transform* strip, const std::string& name, const std::string& label, int index,
             engine::Ref<QORTestAds> harness, void (*fn)(QORTestAds&)) {
    // Testers' controls: a column at the top left, out of the game's way.
    engine::Button* b = engine::widgets::ButtonAt(
        name, strip, {0, 1}, {95.0f, -32.0f - 50.0f * static_cast<float>(index)}, {170, 44}, label,
        [harness, fn] {
            // The harness is looked up at the moment of the click, so a button that outlives it
            // does nothing. As `fn` is a plain function pointer, only lambdas without captures can
            // be passed.
            if (QORTestAds* h = harness.get()) fn(*h);
        },
        engine::Color{0.9f, 0.9f, 0.9f, 1.0f});
    if (auto* t = b->GetComponentInChildren<engine::Text>()) {
        t->fontSize = engine::widgets::kSmallText;
        t->color = engine::Color::black();
    }
}
}  // namespace

void QORTestAds::Start() {
    // A harness that already lives (by component or by the object name) wins.
    QORTestAds* other = Harness().get();
    // The search by name also catches a harness object that has not registered itself yet. It can
    // find this very object, hence the comparison with gameObject below.
    engine::GameObject* named = engine::GameObject::Find(kObjectName);
    if ((other && other != this) || (named && named != gameObject)) {
        // The newcomer leaves before it takes the slot or is kept across scene loads.
        engine::Object::Destroy(gameObject);
        return;
    }
    Harness() = this;
    engine::Object::DontDestroyOnLoad(gameObject);
}

void QORTestAds::OnDestroy() {
    // A refused duplicate is destroyed too, and must not clear the slot of the harness that won.
    if (Harness().get() == this) Harness().reset();
}

void QORTestAds::SetRandomPicture(engine::GameObject* obj) {
    if (!obj) return;
    auto* image = obj->GetComponent<engine::Image>();
    // At most the first four names are used, however long the list is. An empty list, or an object
    // without an Image, leaves the plate as it was.
    int count = static_cast<int>(ads.size() < 4 ? ads.size() : 4);
    if (!image || count == 0) return;
    image->SetSprite(ads[static_cast<size_t>(engine::Random::Range(0, count))]);
}

void QORTestAds::ShowNativeBanner() {
    engine::GameObject* g = nativeBanner.get();
    if (!g) return;
    // Switching off first means that a plate already on screen goes through a full hide and show,
    // with its layout and picture changed while it is hidden.
    g->SetActive(false);
    if (engine::Screen::width() > engine::Screen::height())
        if (auto* rt = g->GetComponent<engine::RectTransform>()) {
            // Only landscape screens reset the plate to the bottom centre at 1000 x 150; otherwise
            // it keeps the layout it already has.
            rt->SetAnchors({0.5f, 0.0f}, {0.5f, 0.0f});
            rt->SetSizeDelta({1000.0f, 150.0f});
        }
    SetRandomPicture(g);
    g->SetActive(true);
}

void QORTestAds::ShowNativeInterstitial(int param) {
    // Stored before the plate is checked, so a later close reports this param even when there is
    // no plate to show.
    nowNativeInterstitialParam = param;
    engine::GameObject* g = nativeInterstitial.get();
    if (!g) return;
    g->SetActive(false);
    // The picture goes on the inner child, not on the dark backdrop that is the plate's root. The
    // name must stay the same as the one given in BuildTestAdsHarness.
    if (engine::Transform* panel = g->transform->Find("Panel")) SetRandomPicture(panel->gameObject);
    g->SetActive(true);
}

void QORTestAds::ShowNativePatch() {
    engine::GameObject* g = nativePatch.get();
    if (!g) return;
    g->SetActive(false);
    SetRandomPicture(g);
    g->SetActive(true);
}

void QORTestAds::CloseNativeBanner() {
    Hide(nativeBanner);
}
void QORTestAds::CloseNativePatch() {
    Hide(nativePatch);
}

void QORTestAds::CloseNativeInterstitial() {
    Hide(nativeInterstitial);
    // Exactly what the host's close notice for the slot would do.
    if (AdScheduler* s = AdScheduler::Instance())
        s->NativeInterstitialClose(std::to_string(nowNativeInterstitialParam));
}

// Writes a log line only; no plate, stored flag or reward is involved.
void QORTestAds::PlayVideo() {
    engine::Debug::Log("QORTestAds.PlayVideo");
}

engine::GameObject* BuildTestAdsHarness(engine::Transform* parent) {
    engine::GameObject* root = UIObject(QORTestAds::kObjectName, parent);
    root->AddComponent<engine::Canvas>()->sortingOrder = 900;  // over the game's own UI
    root->AddComponent<engine::CanvasScaler>();
    auto* harness = root->AddComponent<QORTestAds>();
    // SetRandomPicture draws from these sprite names.
    harness->ads = {"Ad/Test/ad0", "Ad/Test/ad1", "Ad/Test/ad2", "Ad/Test/ad3"};

    engine::GameObject* banner =
        Picture("NativeBanner", root->transform, engine::Color{0.95f, 0.8f, 0.3f, 1.0f});
    auto* brt = banner->GetComponent<engine::RectTransform>();
    brt->SetAnchors({0.5f, 0.0f}, {0.5f, 0.0f});
    // With anchor and pivot both on the bottom edge, the plate stands on the edge of the screen
    // and its height extends upward.
    brt->pivot = {0.5f, 0.0f};
    brt->SetSizeDelta({1000.0f, 150.0f});
    Caption("原生横幅 (test)", banner->transform);
    // Each plate starts hidden and appears only through its show method.
    banner->SetActive(false);

    engine::GameObject* inter = Picture("NativeInterstitial", root->transform, engine::Color{0, 0, 0, 0.6f});
    // The backdrop covers the whole screen and takes taps, so the game below is not tapped while
    // the interstitial is up.
    inter->GetComponent<engine::RectTransform>()->Stretch();
    engine::GameObject* panel = Picture("Panel", inter->transform, engine::Color{0.4f, 0.7f, 1.0f, 1.0f});
    panel->GetComponent<engine::RectTransform>()->SetSizeDelta({900.0f, 600.0f});
    Caption("原生插屏 (test)", panel->transform);
    inter->SetActive(false);

    engine::GameObject* patch =
        Picture("NativePatch", root->transform, engine::Color{0.6f, 1.0f, 0.6f, 1.0f});
    auto* prt = patch->GetComponent<engine::RectTransform>();
    prt->SetAnchors({1.0f, 0.5f}, {1.0f, 0.5f});
    // The pivot on the right edge keeps all 360 units of the width inside the screen, halfway up
    // its side.
    prt->pivot = {1.0f, 0.5f};
    prt->SetSizeDelta({360.0f, 240.0f});
    Caption("原生贴片 (test)", patch->transform);
    patch->SetActive(false);

    // The show and close methods reach the plates through these references; while one is unset,
    // they leave that plate alone.
    harness->nativeBanner = banner;
    harness->nativeInterstitial = inter;
    harness->nativePatch = patch;

    engine::GameObject* strip = UIObject("Controls", root->transform);
    strip->GetComponent<engine::RectTransform>()->Stretch();
    engine::Ref<QORTestAds> ref(harness);
    // Counts the rows of the column: row 0 sits at y -32, row 1 at -82 and the last, row 6, at
    // -332. The buttons are 44 high, which leaves a gap of 6.
    int i = 0;
    Control(strip->transform, "ShowNativeBanner", "Banner", i++, ref,
            [](QORTestAds& h) { h.ShowNativeBanner(); });
    Control(strip->transform, "CloseNativeBanner", "Close banner", i++, ref,
            [](QORTestAds& h) { h.CloseNativeBanner(); });
    // Passes the remembered param back in, so a show from this button keeps the value that an
    // earlier call stored.
    Control(strip->transform, "ShowNativeInterstitial", "Interstitial", i++, ref,
            [](QORTestAds& h) { h.ShowNativeInterstitial(h.nowNativeInterstitialParam); });
    Control(strip->transform, "CloseNativeInterstitial", "Close interstitial", i++, ref,
            [](QORTestAds& h) { h.CloseNativeInterstitial(); });
    Control(strip->transform, "ShowNativePatch", "Patch", i++, ref,
            [](QORTestAds& h) { h.ShowNativePatch(); });
    Control(strip->transform, "CloseNativePatch", "Close patch", i++, ref,
            [](QORTestAds& h) { h.CloseNativePatch(); });
    Control(strip->transform, "PlayVideo", "Video", i++, ref, [](QORTestAds& h) { h.PlayVideo(); });
    return root;
}

}  // namespace game
