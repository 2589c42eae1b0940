#include "app/app.h"

#include <cstdio>

namespace armybattle {
int RunApp(int, char**) {
    std::puts("armybattle");
    return 0;
}
}  // namespace armybattle
