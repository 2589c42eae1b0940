#pragma once

namespace armybattle {
// `registerMore`, when given, registers extra scenes after the game's own (test
// hosts add their fixtures this way).
int RunApp(int argc, char** argv, void (*registerMore)() = nullptr);
}  // namespace armybattle
