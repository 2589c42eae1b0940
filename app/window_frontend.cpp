// Builds without engine/render have no window; with it, engine/render
// provides CreateWindowFrontend itself.
#include "engine/host/frontend.h"

namespace engine {

#if !defined(ARMYBATTLE_HAS_RENDER)
std::unique_ptr<Frontend> CreateWindowFrontend() {
    return nullptr;
}
#endif

}  // namespace engine
