// The campaign's difficulty curve, as levelcheck measures it: the share of a
// level's cash left after the best win found should fall from about 60 % at
// the first level to under 10 % at the last, with a few named breathers, and
// the best wins should not all be the same army.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace campaign {

struct CurveOptions {
    std::string plot = "levelcheck_curve.png";  // empty: no picture
    std::set<int> breathers = {6, 11, 16};      // easier levels by design: each new field opens gently
};

// The intended share of the cash left after the best win of `level` of `last`.
double Target(int level, int last);

struct LevelResult {
    int level = 0;
    int cash = 0;
    bool won = false;
    int cashLeft = 0;
    std::vector<std::string> kinds;  // the unit kinds of the best win
};

// The curve as a table and its verdicts; appends a line per problem.
std::string CurveText(const std::vector<LevelResult>& levels, int last, const CurveOptions& o,
                      std::vector<std::string>& problems);

// The curve as a PNG; false with `error` when it cannot be written.
bool PlotCurve(const std::vector<LevelResult>& levels, int last, const CurveOptions& o, std::string* error);

}  // namespace campaign
