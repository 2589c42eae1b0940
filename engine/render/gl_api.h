// The GL entry points and the shader language header, chosen at build time:
// epoxy's loader and GLSL 3.30 core on the desktop, emscripten's GLES 3
// (WebGL 2) and GLSL ES 3.00 in the browser. The shaders are written once, in
// the common subset of the two, and begin with the desktop's version line,
// which the shader compiler swaps for kGlslHeader.
#pragma once

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace engine {

inline constexpr const char* kDesktopGlslVersion = "#version 330 core\n";
#if defined(__EMSCRIPTEN__)
// ES has no default float precision in fragment shaders, nor for shadow samplers.
inline constexpr const char* kGlslHeader =
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2DShadow;\n";
#else
inline constexpr const char* kGlslHeader = "#version 330 core\n";
#endif

}  // namespace engine
