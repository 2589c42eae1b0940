/*
 * Judges a table of matchups against the balance goals and prints the verdict. Summarise makes one
 * pass for each fielded unit's mean and counters and another for the pairs left drawn or
 * unfinished, then folds both into one met flag. SummaryText formats that result but reads names
 * and rates from the units and table again, so it needs the same ones, with the same goals. Units
 * are referred to by row index throughout, and the table must have a row and a column for each
 * unit.
 */
#include "tools/balance_summary.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace balance {

namespace {

bool CanHurt(const Unit& attacker, const Unit& target) {
    // Ranged units can hurt anything; the others can hurt whatever does not fly.
    return attacker.ranged || !target.flyer;
}

std::string Percent(double rate) {
    char buf[16];
    // Rounds to a whole percent, so a rate of 0.647 prints as "65 %" yet misses a counter rate of
    // 0.65.
    std::snprintf(buf, sizeof buf, "%.0f %%", 100 * rate);
    return buf;
}

}  // namespace

bool ForcedStalemate(const Unit& a, const Unit& b) {
    // Holds just when both are flyers and neither is ranged. A melee walker against a melee flyer
    // is not forced, since the flyer can hurt the walker.
    return !CanHurt(a, b) && !CanHurt(b, a);
}

Summary Summarise(const std::vector<Unit>& units, const std::vector<std::vector<Pair>>& table,
                  const Goals& goals) {
    Summary s;
    const int n = static_cast<int>(units.size());
    for (int r = 0; r < n; ++r)
        if (!units[static_cast<size_t>(r)].fielded) s.leftOut.push_back(r);
    for (int r = 0; r < n; ++r) {
        const Unit& u = units[static_cast<size_t>(r)];
        if (!u.fielded) continue;
        UnitResult res;
        res.row = r;
        double sum = 0;
        int others = 0;
        std::set<std::string> classes;
        for (int c = 0; c < n; ++c) {
            if (c == r || !units[static_cast<size_t>(c)].fielded) continue;
            const Pair& p = table[static_cast<size_t>(r)][static_cast<size_t>(c)];
            // A pair that was not fought still has the default rate of 0.5, which would pull the
            // mean towards the middle.
            if (p.battles == 0) continue;
            // Each opponent weighs the same however many battles were fought: 0.9 over 10 battles
            // and 0.5 over 100 average to 0.7.
            sum += p.rate;
            ++others;
            // The opponent's own row gives its rate against this unit, so the two records are read
            // separately and not derived from each other.
            const Pair& back = table[static_cast<size_t>(c)][static_cast<size_t>(r)];
            if (back.battles > 0 && back.rate >= goals.counterRate) {
                res.counters.push_back(c);
                // The set counts a class once: two Ranged counters and one Melee counter make 2
                // classes.
                classes.insert(units[static_cast<size_t>(c)].unitClass);
            }
        }
        // With no opponents fought the mean falls back to 0.5, which avoids a division by zero and
        // lies inside the default band. Such a unit has no counters, so it still misses the
        // default goal of two classes.
        res.mean = others ? sum / others : 0.5;
        res.counterClasses = static_cast<int>(classes.size());
        res.meanMet = res.mean >= goals.lowMean && res.mean <= goals.highMean;
        // Reported only; it plays no part in whether the goals are met.
        res.moonshot = res.mean >= goals.moonLow && res.mean <= goals.moonHigh;
        res.countersMet = res.counterClasses >= goals.counterClasses;
        s.units.push_back(res);
    }
    for (int r = 0; r < n; ++r)
        for (int c = r; c < n; ++c) {
            const Unit& a = units[static_cast<size_t>(r)];
            const Unit& b = units[static_cast<size_t>(c)];
            if (!a.fielded || !b.fielded) continue;
            const Pair& p = table[static_cast<size_t>(r)][static_cast<size_t>(c)];
            if (p.drawn + p.unfinished == 0) continue;
            (ForcedStalemate(a, b) ? s.forced : s.stalled).push_back({r, c});
        }
    // Forced pairs do not count against the goals; a single stalled pair does. With no fielded
    // units and no stalls the result is met.
    s.met = s.stalled.empty();
    for (const UnitResult& u : s.units) s.met = s.met && u.meanMet && u.countersMet;
    return s;
}

std::string SummaryText(const std::vector<Unit>& units, const std::vector<std::vector<Pair>>& table,
                        const Summary& s, int level, const Goals& goals) {
    std::string out;
    // Receives just fixed wording and numbers. Names are appended to the string directly, so a
    // long one can't be cut off.
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "level %d balance: mean win rate over every other unit (goal %.0f-%.0f %%, moonshot "
                  "%.0f-%.0f %%), and the units that beat it at least %.0f %% of the time (goal: %d classes "
                  "or more)\n",
                  level, 100 * goals.lowMean, 100 * goals.highMean, 100 * goals.moonLow, 100 * goals.moonHigh,
                  100 * goals.counterRate, goals.counterClasses);
    out += buf;
    out += "| unit | class | mean | counters | classes | goal |\n|---|---|---|---|---|---|\n";
    int meanMisses = 0, counterMisses = 0, moon = 0;
    for (const UnitResult& r : s.units) {
        const Unit& u = units[static_cast<size_t>(r.row)];
        // The strongest few by name, the rest by number: a weak unit has dozens.
        std::vector<int> byRate = r.counters;
        // Sorts a copy by the counters' rate against this unit, highest first; the stable sort
        // leaves equal rates in row order.
        std::stable_sort(byRate.begin(), byRate.end(), [&](int a, int b) {
            return table[static_cast<size_t>(a)][static_cast<size_t>(r.row)].rate >
                   table[static_cast<size_t>(b)][static_cast<size_t>(r.row)].rate;
        });
        constexpr size_t kNamed = 5;
        std::string counters;
        for (size_t k = 0; k < byRate.size() && k < kNamed; ++k) {
            if (!counters.empty()) counters += ", ";
            const int c = byRate[k];
            counters += units[static_cast<size_t>(c)].name + " " +
                        Percent(table[static_cast<size_t>(c)][static_cast<size_t>(r.row)].rate);
        }
        // Seven counters give five names followed by " and 2 more".
        if (byRate.size() > kNamed) counters += " and " + std::to_string(byRate.size() - kNamed) + " more";
        if (counters.empty()) counters = "none";
        std::string verdict = r.meanMet && r.countersMet ? (r.moonshot ? "met (moonshot)" : "met") : "";
        // The verdict is still empty here if either goal was missed. A mean of 0.25 with one
        // counter class reads "too weak; too few counters" under the default goals.
        if (!r.meanMet) verdict += r.mean < goals.lowMean ? "too weak" : "too strong";
        if (!r.countersMet) verdict += std::string(verdict.empty() ? "" : "; ") + "too few counters";
        // A unit that misses both goals is counted in both tallies, so together they can exceed
        // the number of units.
        meanMisses += !r.meanMet;
        counterMisses += !r.countersMet;
        // Counts units in the band even if they lack counters, so it can be higher than the number
        // of rows marked "met (moonshot)".
        moon += r.moonshot;
        out += "| " + u.name + " | " + u.unitClass + " | " + Percent(r.mean) + " | " + counters + " | " +
               std::to_string(r.counterClasses) + " | " + verdict + " |\n";
    }
    auto pairList = [&](const std::vector<std::pair<int, int>>& pairs) {
        std::string t;
        for (auto [a, b] : pairs) {
            if (!t.empty()) t += "; ";
            // A unit that stalls against itself shows its own name on both sides.
            t += units[static_cast<size_t>(a)].name + " v " + units[static_cast<size_t>(b)].name;
        }
        return t.empty() ? std::string("none") : t;
    };
    std::string leftOut;
    for (int r : s.leftOut) leftOut += (leftOut.empty() ? "" : ", ") + units[static_cast<size_t>(r)].name;
    out += "left out, dearer than the budget: " + (leftOut.empty() ? std::string("none") : leftOut) + "\n";
    out +=
        "drawn or unfinished pairs the rules force (neither side can hurt the other): " + pairList(s.forced) +
        "\n";
    out += "drawn or unfinished pairs the rules do not force: " + pairList(s.stalled) + "\n";
    std::snprintf(buf, sizeof buf,
                  "level %d goals %s: %zu units, %d outside the mean band, %d with too few counters, %zu "
                  "unforced stalls; %d in the moonshot band\n",
                  level, s.met ? "MET" : "NOT MET", s.units.size(), meanMisses, counterMisses,
                  s.stalled.size(), moon);
    out += buf;
    return out;
}

}  // namespace balance
