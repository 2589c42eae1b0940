// A list of listeners that a control fires: button clicks, slider and toggle
// changes. Listeners added or removed while it fires take effect next time, so
// a listener may freely rewire the control or destroy its object.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    // Returns a handle for RemoveListener; 0 for an empty function.
    int AddListener(Listener fn) {
        if (!fn) return 0;
        int h = nextHandle_++;
        listeners_.push_back({h, std::move(fn)});
        return h;
    }
    void RemoveListener(int handle) {
        for (size_t i = 0; i < listeners_.size(); ++i)
            if (listeners_[i].handle == handle) {
                listeners_.erase(listeners_.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }
    void RemoveAllListeners() { listeners_.clear(); }
    int GetListenerCount() const { return static_cast<int>(listeners_.size()); }

    void Invoke(Args... args) const {
        // Copy: a listener may add, remove or destroy the owner of this event.
        std::vector<Entry> snapshot = listeners_;
        for (auto& e : snapshot) e.fn(args...);
    }

private:
    struct Entry {
        int handle;
        Listener fn;
    };
    std::vector<Entry> listeners_;
    int nextHandle_ = 1;
};

}  // namespace engine
