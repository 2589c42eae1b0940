// A hash map split into locked shards, for state the parallel scene walk
// keeps per object (gait, last sighting): each object is walked by one
// thread, so an entry's value never depends on the thread order; the locks
// only keep the maps themselves whole while several threads insert.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace engine {

template <class K, class V>
class ShardedMap {
public:
    using Map = std::unordered_map<K, V>;
    // Runs fn(map) on the key's shard with its lock held.
    template <class F>
    decltype(auto) With(const K& key, F&& fn) {
        Shard& s = shards_[ShardOf(key)];
        std::lock_guard<std::mutex> lock(s.mutex);
        return fn(s.map);
    }
    // Single-threaded only (between walks).
    template <class P>
    void EraseIf(P pred) {
        for (Shard& s : shards_) std::erase_if(s.map, pred);
    }
    void Clear() {
        for (Shard& s : shards_) s.map.clear();
    }
    size_t Size() const {
        size_t n = 0;
        for (const Shard& s : shards_) n += s.map.size();
        return n;
    }

private:
    static constexpr size_t kShards = 64;
    static size_t ShardOf(const K& key) {
        // Ids and pointers hash to themselves: mix before taking a shard.
        uint64_t h = static_cast<uint64_t>(std::hash<K>{}(key)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 58);
    }
    struct Shard {
        std::mutex mutex;
        Map map;
    };
    std::array<Shard, kShards> shards_;
};

}  // namespace engine
