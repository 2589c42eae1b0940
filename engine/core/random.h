// The engine's seeded random source. One stream for the whole process so that a
// headless run with the same seed and input plays out identically.
#pragma once

#include <cstdint>

#include "engine/core/math.h"

namespace engine::Random {

void InitState(uint64_t seed);
// Uniform in [min, max], both ends included.
float Range(float min, float max);
// Uniform in [min, max), the maximum excluded; returns min when max <= min.
int Range(int min, int max);
// Uniform in [0, 1], both ends included.
float value();
Vector3 insideUnitSphere();
Vector3 onUnitSphere();
Vector2 insideUnitCircle();

}  // namespace engine::Random
