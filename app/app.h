#pragma once

namespace armybattle {
int RunApp(int argc, char** argv);
}
