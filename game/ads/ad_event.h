// A multicast event of one string argument: handlers run in the order they
// were added; raising an event without handlers does nothing.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace game {

class AdEvent {
public:
    using Handler = std::function<void(const std::string& param)>;

    // Returns a handle for Remove.
    int Add(Handler handler) {
        handlers_.push_back({nextHandle_, std::move(handler)});
        return nextHandle_++;
    }
    void Remove(int handle) {
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
            if (it->first == handle) {
                handlers_.erase(it);
                return;
            }
    }
    void Raise(const std::string& param) const {
        // A copy: a handler may add or remove handlers while we walk them.
        auto copy = handlers_;
        for (auto& h : copy)
            if (h.second) h.second(param);
    }
    size_t size() const { return handlers_.size(); }
    void Clear() { handlers_.clear(); }

private:
    std::vector<std::pair<int, Handler>> handlers_;
    int nextHandle_ = 1;
};

}  // namespace game
