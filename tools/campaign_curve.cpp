/*
 * Grades each level of a finished campaign check by how much cash its best win left, against a
 * straight line that falls from the first level to the last. CurveText turns the results into a
 * table with a verdict per level, counts the unit kinds across the won levels and appends its
 * complaints to the caller's problem list. PlotCurve hands the same shares and the same Target
 * line to the picture writer, so table and picture agree. Results are expected in level order,
 * because the final check looks at the last entry.
 */
#include "tools/campaign_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/core/cli.h"
#ifdef ARMYBATTLE_CURVE_PLOT
#include "tools/curve_plot.h"
#endif

namespace campaign {

namespace {
constexpr double kFirstShare = 0.60, kLastShare = 0.08;
constexpr double kTolerance = 0.12;          // how far a level may stray from the line
constexpr double kBreatherAllowance = 0.25;  // how much easier a breather may be
// Stricter than the line alone: at the last level 15 % left is within kTolerance of 8 %, yet still
// fails this limit.
constexpr double kLastBelow = 0.10;
constexpr double kMostShare = 0.25;  // of the best wins one unit kind may take part in

double Share(const LevelResult& r) {
    return r.cash > 0 ? static_cast<double>(r.cashLeft) / r.cash : 0;
}
}  // namespace

// A straight line between the two end shares: level 11 of 21 gives t = 0.5 and so 0.34. A campaign
// of one level would divide by zero, so it returns early.
double Target(int level, int last) {
    if (last <= 1) return kFirstShare;
    const double t = std::clamp(static_cast<double>(level - 1) / (last - 1), 0.0, 1.0);
    return kFirstShare + (kLastShare - kFirstShare) * t;
}

std::string CurveText(const std::vector<LevelResult>& levels, int last, const CurveOptions& o,
                      std::vector<std::string>& problems) {
    std::string out = "\ndifficulty curve: share of the cash left after the best win\n\n";
    out += "| level | cash left | intended | verdict |\n|---|---|---|---|\n";
    char buf[256];
    std::map<std::string, int> kindWins;
    for (const LevelResult& r : levels) {
        const double target = Target(r.level, last);
        const bool breather = o.breathers.count(r.level) > 0;
        std::string verdict;
        if (!r.won) {
            verdict = "no win found";
        } else {
            // Sorted first because std::unique drops only neighbouring duplicates; a kind then
            // counts once per level, however often it is listed.
            std::vector<std::string> kinds = r.kinds;
            std::sort(kinds.begin(), kinds.end());
            kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
            for (const std::string& k : kinds) kindWins[k] += 1;
            const double share = Share(r);
            // Only the upper limit widens for a breather. With a target of 0.40 a normal level
            // passes from 0.28 to 0.52, a breather from 0.28 to 0.65.
            const double high = target + (breather ? kBreatherAllowance : kTolerance);
            if (share > high)
                verdict = "too easy";
            else if (share < target - kTolerance)
                verdict = "too hard";
            else
                verdict = breather ? "breather" : "on the curve";
            if (verdict == "too easy" || verdict == "too hard")
                problems.push_back(
                    "level " + std::to_string(r.level) + " is " + verdict + " for its place (" +
                    std::to_string(static_cast<int>(std::lround(100 * share))) + " % left, " +
                    std::to_string(static_cast<int>(std::lround(100 * target))) + " % intended)");
        }
        std::snprintf(
            buf, sizeof buf, "| %d%s | %s | %.0f %% | %s |\n", r.level, breather ? " (breather)" : "",
            r.won ? (std::to_string(static_cast<int>(std::lround(100 * Share(r)))) + " %").c_str() : "-",
            100 * target, verdict.c_str());
        out += buf;
    }
    // Skipped when the checked range stops before the last level or that level has no win.
    if (!levels.empty() && levels.back().level == last && levels.back().won &&
        Share(levels.back()) >= kLastBelow)
        problems.push_back("the last level leaves " +
                           std::to_string(static_cast<int>(std::lround(100 * Share(levels.back())))) +
                           " % of its cash: not under 10 %");
    out += "\nunit kinds in the best wins (at most a quarter of the levels each):";
    std::vector<std::pair<int, std::string>> byCount;
    for (const auto& [k, n] : kindWins) byCount.push_back({n, k});
    // Reverse iterators sort the largest count first; equal counts come out in reverse name order.
    std::sort(byCount.rbegin(), byCount.rend());
    // The limit counts all checked levels, won or not: with 20 levels a kind may appear in 5, and
    // the sixth is a problem.
    for (const auto& [n, k] : byCount) {
        std::snprintf(buf, sizeof buf, " %s %d;", k.c_str(), n);
        out += buf;
        // With few levels checked a quarter is less than one level: allow one.
        if (n > std::max(1.0, kMostShare * static_cast<double>(levels.size())))
            problems.push_back(k + " is in " + std::to_string(n) + " of " + std::to_string(levels.size()) +
                               " best wins, more than a quarter");
    }
    out += "\n";
    return out;
}

bool PlotCurve(const std::vector<LevelResult>& levels, int last, const CurveOptions& o, std::string* error) {
#ifndef ARMYBATTLE_CURVE_PLOT
    (void)levels, (void)last, (void)o;
    if (error) *error = "this build has no picture writer";
    return false;
#else
    std::vector<curve::Point> points;
    for (const LevelResult& r : levels)
        points.push_back({r.level, r.won, Share(r), o.breathers.count(r.level) > 0});
    return curve::Plot(
        points, [last](int level) { return Target(level, last); },
        "Campaign difficulty: the share of the cash left after the best win", o.plot, error);
#endif
}

}  // namespace campaign
