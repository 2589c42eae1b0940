// The balance goals of the unit catalogue, checked on a table of equal-cost
// matchups: each unit's mean win rate within a band, each unit beaten soundly
// by units of at least two classes, and no pair left drawn or unfinished
// except where neither side can ever hurt the other.
#pragma once

#include <string>
#include <vector>

namespace balance {

struct Unit {
    std::string name;
    std::string unitClass;  // the catalogue's class ("Ranged", "Melee", ...)
    bool ranged = false;    // fires projectiles or rays
    bool flyer = false;     // out of a melee blow's reach
    bool mobile = true;     // walks to its target
    bool fielded = true;    // false: dearer than the budget, left out
};

struct Pair {
    int battles = 0;
    double rate = 0.5;  // the row's wins plus half its draws, per battle
    int drawn = 0, unfinished = 0;
};

struct Goals {
    double lowMean = 0.30, highMean = 0.70;  // every unit's mean win rate
    double moonLow = 0.40, moonHigh = 0.60;  // the moonshot band
    double counterRate = 0.65;               // what beating a unit soundly means
    int counterClasses = 2;                  // classes that must beat each unit
};

struct UnitResult {
    int row = 0;
    double mean = 0.5;
    std::vector<int> counters;  // rows that beat this one at least counterRate
    int counterClasses = 0;
    bool meanMet = false, moonshot = false, countersMet = false;
};

struct Summary {
    std::vector<UnitResult> units;             // fielded rows only, in row order
    std::vector<int> leftOut;                  // rows dearer than the budget
    std::vector<std::pair<int, int>> stalled;  // unresolved pairs the rules do not force (r < c)
    std::vector<std::pair<int, int>> forced;   // unresolved pairs neither side can win (r < c)
    bool met = false;
};

// Neither side of the pair can ever hurt the other: melee against flyers on
// both sides, or units that stand still out of each other's reach.
bool ForcedStalemate(const Unit& a, const Unit& b);

// `table[r][c]` is row r's record against column c.
Summary Summarise(const std::vector<Unit>& units, const std::vector<std::vector<Pair>>& table,
                  const Goals& goals = {});

// The summary as printed under a level's tables.
std::string SummaryText(const std::vector<Unit>& units, const std::vector<std::vector<Pair>>& table,
                        const Summary& s, int level, const Goals& goals = {});

}  // namespace balance
