// The frontend runs frames for the app: pumps window events into Input, gives
// the frame time, draws. The headless one has no display and a fixed frame
// time; the windowed one lives in engine/render when that is built.
#pragma once

#include <memory>
#include <string>

#include "engine/host/launch_options.h"

namespace engine {

class Frontend {
public:
    virtual ~Frontend() = default;
    virtual bool Init(const LaunchOptions& options, std::string* error) = 0;
    // False: the user closed the window (quit).
    virtual bool PumpEvents() = 0;
    virtual void Render() = 0;
    virtual bool Screenshot(const std::string& pngPath, std::string* error) = 0;
    // Seconds the next frame advances by.
    virtual float FrameTime() = 0;
    virtual bool headless() const { return false; }
    // The current engine context changed (a replay played in its own context,
    // and back): the frontend gives it the screen size and forgets what it
    // kept of the one before.
    virtual void AttachContext() {}
};

class HeadlessFrontend : public Frontend {
public:
    bool Init(const LaunchOptions& options, std::string* error) override;
    bool PumpEvents() override { return true; }
    void Render() override {}
    bool Screenshot(const std::string& pngPath, std::string* error) override;
    float FrameTime() override { return frameTime_; }
    bool headless() const override { return true; }
    void AttachContext() override;

private:
    float frameTime_ = 1.0f / 60.0f;
    int width_ = 0, height_ = 0;
};

// The windowed frontend: defined by engine/render when the build has it
// (ARMYBATTLE_HAS_RENDER), else by the app, returning null.
std::unique_ptr<Frontend> CreateWindowFrontend();

}  // namespace engine
