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
    // 80 % of its width otherwise. Returns false when the panel is already as
    // big (it is never shrunk).
    static bool FitScale(int screenWidth, int screenHeight, engine::Vector2 canvasSize,
                         engine::Vector2 panelSize, float& scale);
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
