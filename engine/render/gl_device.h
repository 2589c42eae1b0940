// The window and its OpenGL 3.3 core context, plus the few GL helpers the
// renderer shares (programs, render targets). Nothing here runs in headless
// builds: only the desktop frontend creates a GlDevice.
#pragma once

#include <string>
#include <vector>

#include "engine/render/gl_api.h"

struct SDL_Window;

namespace engine {

struct WindowConfig {
    std::string title = "armybattle";
    int width = 1280, height = 720;
    bool hidden = false;  // tests and benchmarks draw without showing a window
    bool vsync = true;
    bool resizable = true;
};

class GlDevice {
public:
    GlDevice() = default;
    ~GlDevice();
    GlDevice(const GlDevice&) = delete;
    GlDevice& operator=(const GlDevice&) = delete;

    // Opens the window and context. False with a one-line reason on failure;
    // the device is then unusable and holds nothing.
    bool Open(const WindowConfig& config, std::string* error);
    void Close();
    bool open() const { return context_ != nullptr; }

    SDL_Window* window() const { return window_; }
    // Size of the drawable in pixels (may differ from the window on high-dpi).
    void DrawableSize(int* w, int* h) const;
    void Swap();
    void SetFullscreen(bool on);
    bool fullscreen() const { return fullscreen_; }
    const std::string& rendererName() const { return rendererName_; }

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool ownsVideo_ = false;
    bool fullscreen_ = false;
    std::string rendererName_;
};

// A linked shader program; 0 on failure (logged).
GLuint BuildProgram(const char* name, const char* vertexSrc, const char* fragmentSrc);

// A colour + depth framebuffer. Colour may be sampled afterwards.
struct RenderTarget {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
    // (Re)creates at this size; keeps the old one when the size is unchanged.
    bool Ensure(int w, int h);
    void Release();
    ~RenderTarget() { Release(); }
};

// Reads the bound framebuffer's pixels as RGBA rows, top row first.
std::vector<unsigned char> ReadPixelsTopDown(int x, int y, int w, int h);

}  // namespace engine
