// The graphics settings of the settings panels: the quality step (0, 1, 2) and
// the colour-grading switch, both kept in the save record. Scenes call value()
// with the saved step when they open; the panel's slider and switch call the rest.
#pragma once

#include "engine/core/object.h"

namespace engine {
class Slider;
class Toggle;
}  // namespace engine

namespace game {

class GraphicsSettings : public engine::Behaviour {
public:
    // The engine quality level of a step: 0 -> 0, 1 -> 2, 2 -> 4; -1 for any
    // other step (which leaves the engine's level as it is).
    static int QualityLevelOfStep(int step);
    // A slider value as a whole step, truncated toward zero.
    static int StepOfSlider(float value);

    void value(int value);
    void value(engine::Slider* slider);
    void SetSliderValueToLastTime(engine::Slider* graphicsSlider);
    void ChangeQuality(int level);
    void SaveQuality(engine::Slider* qualityslider);
    void Toggle(engine::Toggle* toggle);
    void ToggleChange(engine::Toggle* toggle);
};

}  // namespace game
