/*
 * Dresses a consent panel in its channel's text and sprites and sizes it to the canvas object
 * "QORTools". Adapt runs the whole sequence: ChooseConfig settles the config, the frame sprite
 * gives the panel its native size, FitToCanvas scales from that size, and then the text and the
 * close button are filled in. ConfigIndex, FitScale and BannerHeight work from their arguments
 * alone. ClosePanel, called directly or through the message of that name, hides the panel and
 * enables the main camera.
 */
#include "game/ads/qor_panel.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/ui/ui.h"
#include "engine/view/camera.h"
#include "game/ads/ad_scheduler.h"
#include "game/ads/channel.h"

namespace game {

namespace {
// Share of the canvas height kept free above and below a fitted panel.
constexpr float kPanelMargin = 0.02f;
}  // namespace

// The numbers must match the order in which `configs` is filled; a new channel needs both a case
// here and an entry there.
int QORPanel::ConfigIndex(Channel channel) {
    switch (channel) {
        case Channel::HUAWEI:
            return 0;
        case Channel::XIAOMI:
            return 1;
        case Channel::VIVO:
            return 2;
        case Channel::OPPO:
            return 3;
        default:
            return -1;
    }
}

bool QORPanel::FitScale(int screenWidth, int screenHeight, engine::Vector2 canvasSize,
                        engine::Vector2 panelSize, float& scale, float reservedBottom) {
    // A square screen counts as not landscape, so it is fitted by width.
    const bool landscape = screenWidth > screenHeight;
    const float target = landscape ? 0.85f * canvasSize.y : 0.8f * canvasSize.x;
    const float extent = landscape ? panelSize.y : panelSize.x;
    // An empty panel has nothing to scale (and must not divide by zero).
    if (!(extent > 0) || !(panelSize.y > 0)) return false;
    // For example, a 700 x 820 panel on a 1280 x 720 canvas with a band of 56 has a room of 720 -
    // 56 - 28.8 = 635.2. The target of 612 is below 820, so the scale starts at 1 and the next
    // step cuts it to 635.2 / 820, about 0.77.
    const float room = (canvasSize.y - std::max(0.0f, reservedBottom)) - 2 * kPanelMargin * canvasSize.y;
    float s = target > extent ? target / extent : 1.0f;
    // With no room left the bound is skipped, which keeps the scale from becoming zero or
    // negative.
    if (room > 0 && panelSize.y * s > room) s = room / panelSize.y;
    // `scale` is not written when the result is false, so the caller must have set its own
    // default.
    if (s == 1.0f) return false;
    scale = s;
    return true;
}

float QORPanel::BannerHeight(int screenWidth, int screenHeight) {
    // Sizes below one pixel count as 1, so the result stays positive. A 1920 x 1080 screen gives
    // 56 * 1.5 = 84.
    const float w = static_cast<float>(std::max(screenWidth, 1)),
                h = static_cast<float>(std::max(screenHeight, 1));
    return 56.0f * std::min(w / 1280.0f, h / 720.0f);
}

void QORPanel::Inset(engine::RectTransform* area, const QORPanelConfig& m) {
    if (!area) return;
    area->SetAnchors({0, 0}, {1, 1});
    // The anchors sit on the parent's corners, so the upper right offset has to be negative to
    // move inward: a right margin of 20 becomes -20.
    area->SetOffsetMax({static_cast<float>(-m.right), static_cast<float>(-m.top)});
    area->SetOffsetMin({static_cast<float>(m.left), static_cast<float>(m.bottom)});
}

void QORPanel::ChooseConfig() {
    AdScheduler* scheduler = AdScheduler::Instance();
    // Without a scheduler the channel counts as NONE, and the config already in place is kept.
    const Channel channel = scheduler ? scheduler->channel : Channel::NONE;
    const int index = ConfigIndex(channel);
    if (index < 0) return;
    if (index < static_cast<int>(configs.size()) && configs[static_cast<size_t>(index)]) {
        config = configs[static_cast<size_t>(index)];
        return;
    }
    // The panel still opens, with the template's own text, so the player can
    // read a policy and close it.
    engine::Debug::LogError("QORPanel '" + gameObject->name + "': no panel config for channel " +
                            ChannelName(channel) + "; the template's own is shown");
}

void QORPanel::FitToCanvas() {
    engine::Image* img = panel.get();
    if (!img) return;
    engine::GameObject* canvas = engine::GameObject::Find("QORTools");
    auto* canvasRect = canvas ? canvas->GetComponent<engine::RectTransform>() : nullptr;
    auto* panelRect = img->GetComponent<engine::RectTransform>();
    if (!canvasRect || !panelRect) return;
    // The banner's strip in canvas units: the panel fits, and is centred, in
    // the height above it.
    const int sw = engine::Screen::width(), sh = engine::Screen::height();
    const engine::Vector2 canvasSize = canvasRect->size();
    // Converts screen pixels to canvas units: on a 1920 x 1080 screen with a canvas 720 high, 84
    // pixels become 84 * 720 / 1080 = 56.
    const float band = sh > 0 ? BannerHeight(sw, sh) * canvasSize.y / static_cast<float>(sh) : 0.0f;
    float s = 1;
    if (FitScale(sw, sh, canvasSize, panelRect->sizeDelta(), s, band))
        img->transform()->SetLocalScale({s, s, 0});
    // Raising the panel by half the band centres it above the strip. This happens even when the
    // scale stays 1.
    panelRect->SetAnchoredPosition({panelRect->anchoredPosition().x, band * 0.5f});
}

void QORPanel::Adapt() {
    ChooseConfig();
    engine::Object::DontDestroyOnLoad(gameObject);
    // Reached when neither the channel's variant nor the template's own config is there;
    // everything below reads `config`.
    if (!config) {
        engine::Debug::LogError("QORPanel '" + gameObject->name +
                                "': no panel config at all; the panel stays empty");
        return;
    }
    if (engine::Image* img = panel.get()) {
        if (config->panel)
            img->SetSprite(config->panel);
        else if (!config->panelName.empty())
            img->SetSprite(config->panelName);
        // Must come before FitToCanvas, which reads the panel's size to work out the scale.
        img->SetNativeSize();
    }
    FitToCanvas();
    if (engine::Text* t = content.get())
        t->color = config->color == QORWordColor::WHITE ? engine::Color::white() : engine::Color::black();
    if (engine::Image* img = close.get()) {
        if (config->close)
            img->SetSprite(config->close);
        else if (!config->closeName.empty())
            img->SetSprite(config->closeName);
        img->SetNativeSize();
    }
    if (engine::Text* t = content.get()) t->text = config->content;
}

void QORPanel::ClosePanel() {
    // A missing camera does not stop the panel from closing. The panel is deactivated, not
    // destroyed.
    if (engine::GameObject* cam = engine::GameObject::FindWithTag("MainCamera"))
        if (auto* c = cam->GetComponent<engine::Camera>()) c->SetEnabled(true);
    gameObject->SetActive(false);
}

bool QORPanel::OnMessage(const std::string& method, const std::string&) {
    if (method != "ClosePanel") return false;
    ClosePanel();
    return true;
}

}  // namespace game
