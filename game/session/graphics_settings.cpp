/*
 * Turns slider positions into engine quality levels and carries the quality step and the
 * colour-grading switch between the widgets and the save record. value() applies a step at once
 * and stores nothing; SaveQuality() stores the step and applies nothing. Calls given a null widget
 * do nothing.
 */
#include "game/session/graphics_settings.h"

#include <climits>
#include <cmath>

#include "engine/core/log.h"
#include "engine/services/quality.h"
#include "engine/ui/selectable.h"
#include "game/session/save_data.h"

namespace game {

int GraphicsSettings::QualityLevelOfStep(int step) {
    switch (step) {
        case 0:
            return 0;
        case 1:
            return 2;
        case 2:
            return 4;
        default:
            return -1;
    }
}

int GraphicsSettings::StepOfSlider(float v) {
    // A slider clamps its value, but a hand-built one may hold anything: keep
    // the cast defined.
    if (!std::isfinite(v)) return 0;
    // INT_MAX as a float rounds up to 2147483648, one past the int range, so the test must be >=
    // for that value to miss the cast below.
    if (v >= static_cast<float>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<float>(INT_MIN)) return INT_MIN;
    // 1.9 gives step 1, and -0.5 gives 0.
    return static_cast<int>(std::trunc(v));
}

void GraphicsSettings::value(int step) {
    int level = QualityLevelOfStep(step);
    if (level >= 0) engine::QualitySettings::SetQualityLevel(level);
}

void GraphicsSettings::value(engine::Slider* slider) {
    if (!slider) return;
    value(StepOfSlider(slider->value()));
}

void GraphicsSettings::SetSliderValueToLastTime(engine::Slider* graphicsSlider) {
    if (!graphicsSlider) return;
    graphicsSlider->SetValue(static_cast<float>(SaveData::Current().qualitysetting));
}

void GraphicsSettings::ChangeQuality(int level) {
    // Takes an engine level, not a step: 2 here is what step 1 maps to.
    engine::QualitySettings::SetQualityLevel(level);
}

void GraphicsSettings::SaveQuality(engine::Slider* qualityslider) {
    if (!qualityslider) return;
    // Applied the next time a scene opens, not here.
    SaveData::Current().qualitysetting = StepOfSlider(qualityslider->value());
    ZUV_SaveLoad::SaveProgress();
}

void GraphicsSettings::Toggle(engine::Toggle* toggle) {
    if (!toggle) return;
    toggle->SetIsOn(SaveData::Current().Postprocessing);
}

void GraphicsSettings::ToggleChange(engine::Toggle* toggle) {
    if (!toggle) return;
    SaveData::Current().Postprocessing = toggle->isOn();
    ZUV_SaveLoad::SaveProgress();
}

}  // namespace game
