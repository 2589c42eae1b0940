// The engine's seeded random source. One stream for the whole process so that a
// headless run with the same seed and input plays out identically.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/math.h"

namespace engine::Random {

void InitState(uint64_t seed);
// The whole generator state as text, and back: a replay resumes the stream
// exactly where a recorded battle started. LoadState refuses malformed text
// and leaves the state as it was.
std::string SaveState();
bool LoadState(const std::string& text);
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
