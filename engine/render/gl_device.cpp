/*
 * Opens an SDL window with an OpenGL context and supplies the GL work that drawing code shares:
 * building shader programs, keeping an offscreen framebuffer and reading pixels back. Open has to
 * succeed before the GL functions are used, since they act on the current context. Failures are
 * reported as false or 0, and half-built objects are deleted. Target creation and pixel reading
 * leave some GL bindings and pixel-store state changed, so callers cannot count on the earlier
 * values.
 */
#include "engine/render/gl_device.h"

#include <SDL.h>

#include "engine/core/log.h"

namespace engine {

GlDevice::~GlDevice() {
    Close();
}

bool GlDevice::Open(const WindowConfig& config, std::string* error) {
    // SDL_GetError is read while the argument is built, so the reason is taken before Close can
    // disturb it. Close also copes with a window that never got a context.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        Close();
        return false;
    };
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return fail(std::string("no video device: ") + SDL_GetError());
        ownsVideo_ = true;
    }
#if defined(__EMSCRIPTEN__)
    // WebGL 2.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
    // SDL uses these attributes when it creates the window and context, so they have to be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | (config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
#if defined(__EMSCRIPTEN__)
    flags |= SDL_WINDOW_ALLOW_HIGHDPI;  // the canvas at the device's pixel ratio, sharp on phones
#endif
    // A zero or negative size falls back per axis: 0 by 600 opens 1280 by 600.
    int w = config.width > 0 ? config.width : 1280, h = config.height > 0 ? config.height : 720;
    window_ =
        SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) return fail(std::string("cannot open a window: ") + SDL_GetError());
    context_ = SDL_GL_CreateContext(window_);
#if defined(__EMSCRIPTEN__)
    if (!context_) return fail(std::string("no WebGL 2 context: ") + SDL_GetError());
#else
    if (!context_) return fail(std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
    // epoxy gives ten times the major version plus the minor, so 3.1 arrives as 31, fails the test
    // and is printed as 3.1. It needs a current context, which SDL_GL_CreateContext has just
    // provided.
    if (epoxy_gl_version() < 33)
        return fail("OpenGL 3.3 is needed, the driver offers " + std::to_string(epoxy_gl_version() / 10) +
                    "." + std::to_string(epoxy_gl_version() % 10));
#endif
    SDL_GL_SetSwapInterval(config.vsync ? 1 : 0);
    const GLubyte* name = glGetString(GL_RENDERER);
    // Copied into a string, because the driver owns the returned text.
    rendererName_ = name ? reinterpret_cast<const char*>(name) : "unknown";
    return true;
}

// Drops the context before the window it draws to. Both pointers are nulled, so the destructor can
// call this again after an explicit Close.
void GlDevice::Close() {
    if (context_) SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    // The video subsystem stays up for the process: quitting it unloads the
    // GL driver, which some drivers (Mesa's) answer by dropping memory they
    // still own, and a later window would load it all again.
    ownsVideo_ = false;
}

// Without a window, or for a zero size, the result is 1 by 1, so callers can divide by either
// value.
void GlDevice::DrawableSize(int* w, int* h) const {
    *w = *h = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, w, h);
    if (*w <= 0) *w = 1;
    if (*h <= 0) *h = 1;
}

void GlDevice::Swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

// The flag follows what SDL accepted: a refused switch leaves the old value.
void GlDevice::SetFullscreen(bool on) {
    if (!window_) return;
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        fullscreen_ = on;
    else
        Debug::LogWarning(std::string("Fullscreen switch refused: ") + SDL_GetError());
}

namespace {
GLuint Compile(const char* name, GLenum kind, const char* source) {
    // The one place the build's shader language header goes in.
    std::string text = source;
    const std::string desktop = kDesktopGlslVersion;
    // Only a source that starts with exactly the desktop version line is changed; other text goes
    // to the compiler as it stands.
    if (text.compare(0, desktop.size(), desktop) == 0) text = kGlslHeader + text.substr(desktop.size());
    const char* src = text.c_str();
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Debug::LogError(std::string("Shader ") + name + " does not compile: " + log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

// Both stages are compiled before either is tested, so one run logs the errors of both. The caller
// owns the returned program.
GLuint BuildProgram(const char* name, const char* vertexSrc, const char* fragmentSrc) {
    GLuint vs = Compile(name, GL_VERTEX_SHADER, vertexSrc);
    GLuint fs = Compile(name, GL_FRAGMENT_SHADER, fragmentSrc);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // An attached shader is only marked for deletion here; GL frees it when the program goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        Debug::LogError(std::string("Shader ") + name + " does not link: " + log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Sizes are raised to at least 1 before the comparison, so repeated calls with 0 keep the same 1
// by 1 target. After a rebuild framebuffer 0 is bound, and the new target's contents are undefined
// until drawn.
bool RenderTarget::Ensure(int w, int h) {
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (fbo && w == width && h == height) return true;
    Release();
    width = w;
    height = h;
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Release resets the names and size, so the next Ensure tries again instead of taking the
    // early return.
    if (!ok) {
        Debug::LogError("Render target " + std::to_string(w) + "x" + std::to_string(h) + " is incomplete");
        Release();
    }
    return ok;
}

void RenderTarget::Release() {
    // Only with a live context: GL names are meaningless without one.
    if (fbo || color || depth) {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteTextures(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
    }
    fbo = color = depth = 0;
    width = height = 0;
}

std::vector<unsigned char> ReadPixelsTopDown(int x, int y, int w, int h) {
    std::vector<unsigned char> rows(static_cast<size_t>(w) * h * 4);
    if (w <= 0 || h <= 0) return rows;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL reads bottom row first; images are stored top row first.
    size_t stride = static_cast<size_t>(w) * 4;
    std::vector<unsigned char> line(stride);
    // Swaps rows from the outside in: with h = 5, rows 0 and 4, then 1 and 3 trade places, and the
    // middle row 2 stays.
    for (int r = 0; r < h / 2; ++r) {
        unsigned char* a = rows.data() + static_cast<size_t>(r) * stride;
        unsigned char* b = rows.data() + static_cast<size_t>(h - 1 - r) * stride;
        std::copy(a, a + stride, line.data());
        std::copy(b, b + stride, a);
        std::copy(line.data(), line.data() + stride, b);
    }
    return rows;
}

}  // namespace engine
