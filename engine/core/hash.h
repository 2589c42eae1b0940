// FNV-1a, 64 bits: simple, and stable across platforms and builds, so a hash
// written into a battle record today still matches tomorrow's binary.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace engine {

class Fnv1a {
public:
    static constexpr uint64_t kOffset = 1469598103934665603ull;
    static constexpr uint64_t kPrime = 1099511628211ull;

    void Add(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            h_ ^= p[i];
            h_ *= kPrime;
        }
    }
    void AddU32(uint32_t v) { Add(&v, sizeof v); }
    void AddU64(uint64_t v) { Add(&v, sizeof v); }
    void AddFloat(float f) { AddU32(std::bit_cast<uint32_t>(f)); }
    // One step per whole word: for in-memory signatures that are only ever
    // compared within one run (cheaper than eight byte steps).
    void MixWord(uint64_t w) {
        h_ ^= w;
        h_ *= kPrime;
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = kOffset;
};

}  // namespace engine
