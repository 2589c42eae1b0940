// Picking one kind of `dump` out of what a script run printed.
#pragma once

#include <string>
#include <vector>

#include "engine/core/json.h"

namespace apptest {

// The `dump what` answers among `all`, in the order they were printed.
inline std::vector<engine::Json> Dumps(const std::vector<engine::Json>& all, const std::string& what) {
    std::vector<engine::Json> out;
    for (const engine::Json& j : all)
        if (j.is_object() && j.value("dump", "") == what) out.push_back(j);
    return out;
}

}  // namespace apptest
