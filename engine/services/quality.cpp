/*
 * Keeps the quality level of the current Context and tells listeners when it changes.
 * SetQualityLevel clamps the request, stores it, then calls the listeners, so one that asks
 * GetQualityLevel sees the new value. ResetToDefault takes the same path with the default level,
 * so listeners hear nothing if that level is already set.
 */
#include "engine/services/quality.h"

#include "engine/core/context.h"
#include "engine/core/log.h"

namespace engine {

namespace QualitySettings {
namespace {
struct Listener {
    int handle;
    std::function<void(int, bool)> fn;
};
struct QualityState {
    int level = 2;
    int defaultLevel = 2;
    int nextHandle = 1;
    std::vector<Listener> listeners;
};
QualityState& S() {
    return Context::Current().Part<QualityState>();
}
}  // namespace

const std::vector<std::string>& names() {
    struct namesPart {
        const std::vector<std::string> n = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    };
    return Context::Current().Part<namesPart>().n;
}

int count() {
    return static_cast<int>(names().size());
}

int GetQualityLevel() {
    return S().level;
}

void SetQualityLevel(int level, bool applyExpensiveChanges) {
    if (level < 0 || level >= count()) {
        Debug::LogWarning("QualitySettings: level " + std::to_string(level) + " is out of range, using " +
                          std::to_string(level < 0 ? 0 : count() - 1));
        // With six names, 9 becomes 5 and -1 becomes 0.
        level = level < 0 ? 0 : count() - 1;
    }
    if (level == S().level) return;
    S().level = level;
    // Copy: a listener may remove itself.
    std::vector<Listener> ls = S().listeners;
    for (auto& l : ls) l.fn(level, applyExpensiveChanges);
}

void SetDefaultLevel(int level) {
    // Unlike in SetQualityLevel, an out of range level is ignored, and the level in use stays as
    // it is either way.
    if (level < 0 || level >= count()) return;
    S().defaultLevel = level;
}

int defaultLevel() {
    return S().defaultLevel;
}

int AddChangedListener(std::function<void(int, bool)> fn) {
    // Handles count up from 1, so 0 can mean that no listener was added.
    if (!fn) return 0;
    int h = S().nextHandle++;
    S().listeners.push_back({h, std::move(fn)});
    return h;
}

void RemoveChangedListener(int handle) {
    auto& l = S().listeners;
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i].handle == handle) {
            l.erase(l.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// Used by the reset hook: back to the start-up level, listeners told.
void ResetToDefault() {
    SetQualityLevel(S().defaultLevel, true);
}
}  // namespace QualitySettings

}  // namespace engine
