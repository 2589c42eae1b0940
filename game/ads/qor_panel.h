// The base of the two consent panels: picks the channel's text and look and
// fits the panel to the consent canvas "QORTools".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/ads/qor_panel_config.h"

namespace engine {
class Image;
class RectTransform;
class Text;
}  // namespace engine

namespace game {

enum class Channel;

class QORPanel : public engine::Behaviour {
public:
    // The four channel variants, in the order HUAWEI, XIAOMI, VIVO, OPPO; an
    // entry may be null when its asset could not be read.
    std::vector<std::shared_ptr<QORPanelConfig>> configs;
    // The variant in use; on the NONE channel the template's own.
    std::shared_ptr<QORPanelConfig> config;
    engine::Ref<engine::Text> content;
    engine::Ref<engine::Image> panel;
    engine::Ref<engine::Image> close;

    // Index into `configs` of a channel; -1 for NONE (keep the template's).
    static int ConfigIndex(Channel channel);
    // The enlargement of a panel of `panelSize` on a canvas of `canvasSize`
    // (canvas units): to 85 % of the canvas height on a landscape screen, to
    // 80 % of its width otherwise. It is bounded by the height left above the
    // bottom band `reservedBottom` (the banner), less a small margin: a panel
    // taller than that is shrunk to fit, since a cut-off policy cannot be read
    // or closed. Returns false when the scale stays 1.
    static bool FitScale(int screenWidth, int screenHeight, engine::Vector2 canvasSize,
                         engine::Vector2 panelSize, float& scale, float reservedBottom = 0);
    // The banner strip's height along the bottom of a screen, in pixels: 56 of
    // a 1280 x 720 screen, scaled by the smaller of the two ratios (the host's
    // stand-in banner; a phone's banner is about as high).
    static float BannerHeight(int screenWidth, int screenHeight);
    // Insets an area inside its parent by the config's margins.
    static void Inset(engine::RectTransform* area, const QORPanelConfig& margins);

    void Adapt();
    void ClosePanel();
    bool OnMessage(const std::string& method, const std::string& arg) override;

private:
    void ChooseConfig();
    void FitToCanvas();
};

}  // namespace game
