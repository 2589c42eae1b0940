// The desktop frontend: an SDL2 window with an OpenGL 3.3 core context, the
// 3D scene and UI drawn each frame, window events fed into Input, sound
// through the SDL audio device, PNG screenshots. The app creates it through
// CreateWindowFrontend() when the build has the renderer and a display exists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/host/frontend.h"
#include "engine/render/gl_device.h"
#include "engine/render/input_bridge.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/sound.h"
#include "engine/render/ui_renderer.h"

union SDL_Event;

namespace engine {

struct WindowFrontendOptions {
    int width = 1280, height = 720;
    bool hidden = false;  // tests and benchmarks draw without showing anything
    bool vsync = true;
    bool audio = true;
    bool icons = true;
    float fixedFrameTime = 0;  // > 0: every frame advances by this (scripts)
};

class WindowFrontend : public Frontend {
public:
    WindowFrontend() = default;
    ~WindowFrontend() override;

    bool Init(const LaunchOptions& options, std::string* error) override;
    bool Open(const WindowFrontendOptions& options, std::string* error);
    void Close();

    bool PumpEvents() override;
    void Render() override;
    bool Screenshot(const std::string& pngPath, std::string* error) override;
    float FrameTime() override;
    void AttachContext() override;

    // Draws the current state and returns its pixels (RGBA, top row first)
    // without presenting them; for tests and screenshots.
    std::vector<unsigned char> DrawAndRead(int* width, int* height);

    SceneRenderer& scene() { return scene_; }
    UiRenderer& ui() { return ui_; }
    InputBridge& input() { return input_; }
    GlDevice& device() { return device_; }
    const RenderStats& stats() const { return scene_.stats(); }
    bool hasSound() const { return sound_ != nullptr; }
    int iconCount() const { return icons_; }

private:
    void DrawFrame();
    Vector2 MouseToPixels() const;
    void DrawJoysticks();
    void HandleEvent(const SDL_Event& e);
    // The host's modal overlay (quit question, ad card) answers the event.
    bool OverlayTakes(const SDL_Event& e);
    void Resized();

    GlDevice device_;
    SceneRenderer scene_;
    UiRenderer ui_;
    InputBridge input_;
    RenderTarget target_;
    SdlAudioBackend* sound_ = nullptr;  // owned by the audio module once installed
    WindowFrontendOptions options_;
    uint64_t lastTicks_ = 0;
    uint64_t lastPump_ = 0;
    int icons_ = 0;
    std::vector<Sprite> unitIcons_;  // made in the first context, drawn in every one
    bool iconsPending_ = false;
    int64_t primaryFinger_ = -1;  // the touch that is the pointer; -1 when none
    bool open_ = false;
};

}  // namespace engine
