// Where the battle's overview camera stands so that both armies fill the
// middle of the screen, whatever its shape: the armies' extent seen along the
// overview's own direction, from as close as still shows all of them.
#pragma once

#include <vector>

#include "engine/core/math.h"

namespace game {

struct FramingView {
    float fovY = 60;  // vertical field of view, degrees
    float aspect = 16.0f / 9.0f;
    float fillX = 0.8f;  // share of the width and of the height the armies may take
    float fillY = 0.7f;
    float minSpan = 12;  // metres: a handful of units is not shown as a close-up
};

// The camera position looking along `forward` (normalised, pointing down at
// the field) that shows every point inside the view's central part, the
// points' middle at the screen's centre. `points` empty: `fallback` is kept.
engine::Vector3 FramePoints(const std::vector<engine::Vector3>& points, engine::Vector3 forward,
                            const FramingView& view, engine::Vector3 fallback);

}  // namespace game
