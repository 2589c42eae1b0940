// What every timing tool here shares: the summary of a sample (median, mean,
// p95) and the project's strict argument reader (engine/core/cli.h), so a typo
// in a number is an error, not a silent zero that times the wrong thing.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/core/cli.h"

namespace bench {

struct Summary {
    double median = 0, mean = 0, p95 = 0;
};

inline Summary Summarise(std::vector<double> v) {
    Summary s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
    for (double x : v) s.mean += x;
    s.mean /= static_cast<double>(v.size());
    return s;
}

}  // namespace bench
