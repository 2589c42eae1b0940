// FNV-1a, 64 bits: simple, and stable across platforms and builds, so a hash
// written into a battle record today still matches tomorrow's binary. Whole
// numbers are fed as little-endian bytes whatever the host's byte order (the
// records written so far came from little-endian machines).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace engine {

class Fnv1a {
public:
    // A digit short of the published FNV offset basis (14695981039346656037):
    // every record's hashes were made with this one, so it stays.
    static constexpr uint64_t kOffset = 1469598103934665603ull;
    static constexpr uint64_t kPrime = 1099511628211ull;

    void Add(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) AddByte(p[i]);
    }
    void AddU32(uint32_t v) {
        for (int i = 0; i < 4; ++i) AddByte(static_cast<unsigned char>(v >> (8 * i)));
    }
    void AddU64(uint64_t v) {
        for (int i = 0; i < 8; ++i) AddByte(static_cast<unsigned char>(v >> (8 * i)));
    }
    void AddFloat(float f) { AddU32(std::bit_cast<uint32_t>(f)); }
    // One step per whole word: for in-memory signatures that are only ever
    // compared within one run (cheaper than eight byte steps).
    void MixWord(uint64_t w) {
        h_ ^= w;
        h_ *= kPrime;
    }
    uint64_t value() const { return h_; }

private:
    void AddByte(unsigned char b) {
        h_ ^= b;
        h_ *= kPrime;
    }

    uint64_t h_ = kOffset;
};

}  // namespace engine
