#include "engine/core/screen.h"
#include "engine/host/frontend.h"

namespace engine {

bool HeadlessFrontend::Init(const LaunchOptions& options, std::string*) {
    frameTime_ = options.FrameTime();
    // The virtual screen that input coordinates and UI layout refer to.
    width_ = options.windowWidth;
    height_ = options.windowHeight;
    AttachContext();
    return true;
}

void HeadlessFrontend::AttachContext() {
    Screen::width() = width_;
    Screen::height() = height_;
}

bool HeadlessFrontend::Screenshot(const std::string&, std::string* error) {
    if (error) *error = "a screenshot needs a window; this run is headless";
    return false;
}

}  // namespace engine
