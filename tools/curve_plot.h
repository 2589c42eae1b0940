// The campaign's difficulty curve as a picture: the cash left after each
// level's best win, level by level, against the line it should follow.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace curve {

struct Point {
    int level = 0;
    bool won = false;
    double cashLeft = 0;  // share of the level's cash, 0..1
    bool breather = false;
};

// `target(level)` draws the intended curve as a dashed line.
bool Plot(const std::vector<Point>& points, const std::function<double(int)>& target,
          const std::string& title, const std::string& file, std::string* error);

}  // namespace curve
