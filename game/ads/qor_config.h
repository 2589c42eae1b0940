// The version label of the consent and ad layer. Nothing reads it; it is kept
// so a build can say which layer it carries.
#pragma once

namespace game {

struct QORConfig {
    static constexpr const char* Version = "Version-2.9.1";
};

}  // namespace game
