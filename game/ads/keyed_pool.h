// A small map that keeps its entries in insertion order, so walking the pool
// "by position" visits the codes in the order they were first seen.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace game {

template <class V>
class KeyedPool {
public:
    bool Contains(const std::string& key) const { return Find(key) != nullptr; }
    V* Find(const std::string& key) {
        for (auto& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    const V* Find(const std::string& key) const {
        for (auto& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    // Sets the value, adding the entry at the end when it is new.
    void Set(const std::string& key, V value) {
        if (V* v = Find(key))
            *v = std::move(value);
        else
            entries_.emplace_back(key, std::move(value));
    }
    bool Remove(const std::string& key) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->first == key) {
                entries_.erase(it);
                return true;
            }
        return false;
    }
    std::vector<std::string> Keys() const {
        std::vector<std::string> out;
        out.reserve(entries_.size());
        for (auto& e : entries_) out.push_back(e.first);
        return out;
    }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void Clear() { entries_.clear(); }
    const std::vector<std::pair<std::string, V>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, V>> entries_;
};

}  // namespace game
