/*
 * Places, draws and hit-tests the panels laid over the game: a banner, an ad card, a toast and a
 * quit question. Drawing and clicks each compute the layout from the width and height they are
 * given, so both must receive the same size or buttons will not react where they appear. The
 * overlay state is only read here; a click acts on it through the host's calls. Coordinates start
 * at the bottom left with y up.
 */
#include "engine/render/host_overlay.h"

#include <algorithm>
#include <string>

#include "engine/render/ui_renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/lang.h"

namespace engine {

namespace {
Rect Centred(float cx, float cy, float w, float h) {
    return {cx - w * 0.5f, cy - h * 0.5f, w, h};
}
// Rounds to the nearest pixel but never goes below 10: 28 at scale 0.5 gives 14, and at 0.25 it
// gives 10 rather than 7.
int Px(float base, float scale) {
    return std::max(10, static_cast<int>(base * scale + 0.5f));
}
}  // namespace

// The smaller ratio sets the scale: 1920 by 1080 gives 1.5, while 640 by 720 gives 0.5. Sizes
// below 1 count as 1, which keeps the scale above zero.
HostOverlayLayout LayoutHostOverlay(int width, int height) {
    HostOverlayLayout l;
    float w = static_cast<float>(std::max(width, 1)), h = static_cast<float>(std::max(height, 1));
    l.scale = std::min(w / 1280.0f, h / 720.0f);
    float s = l.scale;
    // A phone-sized strip at the bottom centre: narrow enough to leave the
    // corners' buttons free.
    l.banner = {w * 0.5f - std::min(w, 640 * s) * 0.5f, 0, std::min(w, 640 * s), 56 * s};
    l.card = Centred(w * 0.5f, h * 0.5f, std::min(w * 0.9f, 760 * s), std::min(h * 0.85f, 480 * s));
    float b = 56 * s;
    l.close = {l.card.x + l.card.width - b - 10 * s, l.card.y + l.card.height - b - 10 * s, b, b};
    l.toast = Centred(w * 0.5f, l.banner.height + 70 * s, std::min(w * 0.9f, 640 * s), 60 * s);
    l.question = Centred(w * 0.5f, h * 0.5f, std::min(w * 0.9f, 520 * s), 260 * s);
    // At scale 1 the buttons span 200 to 20 pixels left of the centre and 20 to 200 right of it,
    // inside a box reaching 260 each way, so no point lies in both.
    float bw = 180 * s, bh = 64 * s, by = l.question.y + 30 * s;
    l.confirm = {w * 0.5f - bw - 20 * s, by, bw, bh};
    l.cancel = {w * 0.5f + 20 * s, by, bw, bh};
    return l;
}

bool HostOverlayModal(const HostOverlay& o) {
    return o.quitQuestion || (o.showingAd && o.adKind != StandInAd::Banner);
}

// While the overlay is modal, a click that misses the buttons still returns true, so the caller
// can keep it from the game beneath. The question is tested before the ad because it is drawn
// later.
bool HostOverlayClick(SimulatedAdHost& host, Vector2 p, int width, int height) {
    const HostOverlay& o = host.overlay();
    if (!HostOverlayModal(o)) return false;
    HostOverlayLayout l = LayoutHostOverlay(width, height);
    if (o.quitQuestion) {
        if (l.confirm.Contains(p)) host.AnswerQuit(true);
        if (l.cancel.Contains(p)) host.AnswerQuit(false);
        return true;
    }
    // A rewarded video cannot be skipped; an interstitial closes with its button.
    if (o.adKind == StandInAd::Interstitial && l.close.Contains(p)) host.CloseAdByPlayer();
    return true;
}

// The order is back to front: banner, ad, toast, question. The question's dimming therefore comes
// after an open ad card and a toast.
void DrawHostOverlay(UiRenderer& ui, const HostOverlay& o, int width, int height) {
    HostOverlayLayout l = LayoutHostOverlay(width, height);
    float s = l.scale;
    const Color white{1, 1, 1, 1}, dark{0.08f, 0.08f, 0.1f, 1};
    if (o.banner) {
        ui.Rect(l.banner, {0.96f, 0.84f, 0.35f, 0.97f});
        ui.DrawText((o.bannerLabel.empty() ? std::string("广告") : o.bannerLabel) + " · 模拟", l.banner,
                    Px(26, s), dark, TextAnchor::MiddleCenter, true);
    }
    if (o.showingAd && o.adKind != StandInAd::Banner) {
        ui.Rect({0, 0, static_cast<float>(width), static_cast<float>(height)}, {0, 0, 0, 0.6f});
        bool rewarded = o.adKind == StandInAd::Rewarded;
        ui.Rect(l.card, rewarded ? Color{0.3f, 0.55f, 0.95f, 1} : Color{0.95f, 0.95f, 0.92f, 1});
        Color ink = rewarded ? white : dark;
        Rect title{l.card.x, l.card.y + l.card.height * 0.55f, l.card.width, l.card.height * 0.3f};
        ui.DrawText(o.adLabel.empty() ? std::string("广告") : o.adLabel, title, Px(40, s), ink,
                    TextAnchor::MiddleCenter, true);
        Rect note{l.card.x, l.card.y + l.card.height * 0.2f, l.card.width, l.card.height * 0.25f};
        ui.DrawText(rewarded ? "模拟激励视频播放中，请稍候…" : "模拟插屏广告", note, Px(28, s), ink,
                    TextAnchor::MiddleCenter, true);
        // The rewarded card gets no button, matching HostOverlayClick, which ignores the close
        // area for it.
        if (!rewarded) {
            ui.Rect(l.close, {0.25f, 0.25f, 0.28f, 0.95f});
            ui.DrawText("×", l.close, Px(40, s), white, TextAnchor::MiddleCenter, true);
        }
    }
    if (!o.toast.empty()) {
        ui.Rect(l.toast, {0.1f, 0.1f, 0.12f, 0.88f});
        ui.DrawText(Lang::Tr(o.toast), l.toast, Px(28, s), white, TextAnchor::MiddleCenter, true);
    }
    if (o.quitQuestion) {
        ui.Rect({0, 0, static_cast<float>(width), static_cast<float>(height)}, {0, 0, 0, 0.55f});
        ui.Rect(l.question, {0.95f, 0.93f, 0.88f, 1});
        Rect text{l.question.x, l.question.y + l.question.height * 0.5f, l.question.width,
                  l.question.height * 0.4f};
        ui.DrawText(kQuitQuestionText, text, Px(40, s), dark, TextAnchor::MiddleCenter, true);
        ui.Rect(l.confirm, {0.7f, 0.25f, 0.2f, 1});
        ui.DrawText("退出", l.confirm, Px(30, s), white, TextAnchor::MiddleCenter, true);
        ui.Rect(l.cancel, {0.18f, 0.32f, 0.62f, 1});
        ui.DrawText("取消", l.cancel, Px(30, s), white, TextAnchor::MiddleCenter, true);
    }
}

}  // namespace engine
