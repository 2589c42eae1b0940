/*
 * Draws every random value from one 64-bit Mersenne Twister held by the current engine context.
 * Each draw advances that stream, so adding, removing or reordering calls changes all later
 * results for a seed. The sphere and circle functions retry until a point fits, so they use a
 * varying number of draws.
 */
#include "engine/core/random.h"

#include <random>
#include <sstream>

#include "engine/core/context.h"

namespace engine::Random {

namespace {
std::mt19937_64& Engine() {
    struct EnginePart {
        std::mt19937_64 rng{12345};
    };
    return Context::Current().Part<EnginePart>().rng;
}
// 24 random bits give every float step in [0, 1] with both ends reachable.
float Unit() {
    return static_cast<float>(Engine()() >> 40) / static_cast<float>((1u << 24) - 1);
}
}  // namespace

void InitState(uint64_t seed) {
    Engine().seed(seed);
}

std::string SaveState() {
    std::ostringstream out;
    out << Engine();
    return out.str();
}

bool LoadState(const std::string& text) {
    std::istringstream in(text);
    // Parsed into a spare generator, so a failed read or trailing text leaves the live one
    // untouched.
    std::mt19937_64 next;
    in >> next;
    if (in.fail()) return false;
    in >> std::ws;
    if (!in.eof()) return false;
    Engine() = next;
    return true;
}

float Range(float min, float max) {
    return min + (max - min) * Unit();
}

int Range(int min, int max) {
    // Returns without drawing, so an empty range does not advance the stream.
    if (max <= min) return min;
    // Widened first: from -2147483648 to 2147483647 the span is 4294967295, too big for int.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    return static_cast<int>(min + static_cast<int64_t>(Engine()() % span));
}

float value() {
    return Unit();
}

Vector3 insideUnitSphere() {
    for (;;) {
        Vector3 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (v.sqrMagnitude() <= 1.0f) return v;
    }
}

Vector3 onUnitSphere() {
    for (;;) {
        Vector3 v = insideUnitSphere();
        // Points very near the centre are redrawn, as they have no dependable direction to
        // normalize.
        if (v.sqrMagnitude() > 1e-4f) return v.normalized();
    }
}

Vector2 insideUnitCircle() {
    for (;;) {
        Vector2 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (v.x * v.x + v.y * v.y <= 1.0f) return v;
    }
}

}  // namespace engine::Random
