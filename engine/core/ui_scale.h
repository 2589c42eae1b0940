// The player's UI scale as a factor on every screen canvas's scale (1: as laid
// out). One per engine context; the window sets it from the stored setting.
#pragma once

#include "engine/core/context.h"

namespace engine {

inline float& UiScaleFactor() {
    struct UiScalePart {
        float factor = 1.0f;
    };
    return Context::Current().Part<UiScalePart>().factor;
}

}  // namespace engine
