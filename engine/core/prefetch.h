// Reading ahead through scattered memory. The engine's per-object walks (the
// crowd's sync, the physics step over thousands of bodies) are bound by cache
// misses, not arithmetic: each asks for what the objects a few entries ahead
// will read.
#pragma once

#include <cstddef>

namespace engine {

constexpr size_t kCacheLine = 64;

// Asks for `lines` cache lines from `p` on.
inline void PrefetchLines(const void* p, size_t lines) {
    for (size_t i = 0; i < lines; ++i) __builtin_prefetch(static_cast<const char*>(p) + i * kCacheLine);
}

}  // namespace engine
