/*
 * Draws the UI as batches of coloured, textured triangles in screen pixels, with y running
 * upwards. Between Begin and End the shape methods append to one vertex list; a change of texture
 * flushes it, so shapes appear in the order they were issued and later ones cover earlier ones.
 * Shapes without a texture use a single white pixel, which lets one shader serve them all. Text is
 * rendered once per string, size and wrap width into a cached texture and then drawn as a
 * rectangle. DrawUIModel feeds the UI's draw list through these methods, and End sends the last
 * batch before the text cache ages.
 */
#include "engine/render/ui_renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/render/gl_device.h"
#include "engine/render/icons.h"
#include "engine/ui/lang.h"
#include "engine/ui/line_break.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {
// Maps pixels to clip space with the origin at the bottom left: on a screen 800 wide, x = 200
// becomes 200 / 800 * 2 - 1 = -0.5.
const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
})";
const char* kUiFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = texture(uTex, vUv) * vColor; })";

constexpr int kMaxTextPixels = 512;
constexpr int kMaxTextBytes = 4096;
}  // namespace

// ---- text -----------------------------------------------------------------

TextCache::~TextCache() {
    Shutdown();
}

bool TextCache::Init(const std::vector<std::string>& fontPaths, std::string* error) {
    // The library is started here only if nobody else has done so, and ownsTtf_ makes Shutdown
    // stop it only in that case.
    if (!TTF_WasInit()) {
        if (TTF_Init() != 0) {
            if (error) *error = std::string("the font library does not start: ") + TTF_GetError();
            return false;
        }
        ownsTtf_ = true;
    }
    for (const std::string& p : fontPaths) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(p, ec)) continue;
        // Font reads fontPath_, so the path is set before the trial opening at size 24 and stays
        // set once that succeeds.
        fontPath_ = p;
        if (Font(24)) return true;
        fontPath_.clear();
    }
    if (error) {
        *error = "no usable font found (looked for";
        for (const std::string& p : fontPaths) *error += " " + p;
        *error += ")";
    }
    return false;
}

// Needs the GL context while textures are cached. Fonts are closed before TTF_Quit, which ends the
// library they belong to. Everything is emptied, so the destructor can call this again after an
// explicit call.
void TextCache::Shutdown() {
    for (auto& [key, e] : cache_)
        if (e.tex.texture) glDeleteTextures(1, &e.tex.texture);
    cache_.clear();
    for (auto& [size, f] : fonts_)
        if (f) TTF_CloseFont(f);
    fonts_.clear();
    fontPath_.clear();
    if (ownsTtf_) TTF_Quit();
    ownsTtf_ = false;
}

TTF_Font* TextCache::Font(int px) {
    if (fontPath_.empty()) return nullptr;
    // Clamped before the lookup, so sizes 600 and 512 share one open font. The table owns the
    // fonts and closes them in Shutdown; callers just borrow the pointer.
    px = std::clamp(px, 4, kMaxTextPixels);
    auto it = fonts_.find(px);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(fontPath_.c_str(), px);
    if (!f)
        Debug::LogWarning("Font " + fontPath_ + " does not open at size " + std::to_string(px) + ": " +
                          TTF_GetError());
    fonts_[px] = f;
    return f;
}

// Gives the size of the text as a single line, without wrapping. False for an empty text, a
// missing font or a text the library rejects, so callers test the result before using w and h.
bool TextCache::Measure(const std::string& text, int px, int* w, int* h) {
    TTF_Font* f = Font(px);
    if (!f || text.empty()) return false;
    return TTF_SizeUTF8(f, text.c_str(), w, h) == 0;
}

TextTexture TextCache::Get(const std::string& raw, int px, int wrapWidth) {
    if (raw.empty()) return {};
    // Overlong texts are cut rather than rendered into huge surfaces.
    const std::string text = raw.size() > kMaxTextBytes ? raw.substr(0, kMaxTextBytes) : raw;
    px = std::clamp(px, 4, kMaxTextPixels);
    wrapWidth = std::clamp(wrapWidth, 0, 8192);
    // The key is made from the cut text and the clamped numbers, so requests that would render
    // alike share one texture. The colour is not part of it.
    auto key = std::make_tuple(text, px, wrapWidth);
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        it->second.lastUsed = frame_;
        return it->second.tex;
    }
    TTF_Font* f = Font(px);
    if (!f) return {};
    // Glyphs are rendered white and take their colour from the vertices, so a text that fades or
    // changes colour keeps its texture.
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = nullptr;
    if (wrapWidth > 0) {
        // Our own breaking (Chinese rules, whole words and numbers); the font
        // library then only splits at the newlines it is given.
        auto measure = [f](const std::string& line) {
            int w = 0, h = 0;
            return TTF_SizeUTF8(f, line.c_str(), &w, &h) == 0 ? static_cast<float>(w) : 0.0f;
        };
        std::string broken;
        std::vector<std::string> lines = BreakLines(text, static_cast<float>(wrapWidth), measure);
        // An empty line becomes a single space: "a", "" and "b" are joined as a, newline, space,
        // newline, b.
        for (size_t i = 0; i < lines.size(); ++i)
            broken += (i ? "\n" : "") + (lines[i].empty() ? " " : lines[i]);
            // The surface is as wide as the wrap length given, so the font library
            // must not wrap again: a wider surface pushes centred text off its box
            // (and costs a huge texture), a narrower one breaks our lines anew.
            // Wrap length 0 splits only at the newlines (SDL_ttf 2.0.18 and later).
#if SDL_TTF_VERSION_ATLEAST(2, 0, 18)
        s = TTF_RenderUTF8_Blended_Wrapped(f, broken.c_str(), white, 0);
#else
        // Older libraries get the widest line plus a margin: 120 pixels gives a wrap length of
        // 128, which none of the lines reaches. Starting at 1 keeps the length positive for blank
        // text.
        float widest = 1;
        for (const std::string& line : lines) widest = std::max(widest, measure(line));
        s = TTF_RenderUTF8_Blended_Wrapped(f, broken.c_str(), white,
                                           static_cast<Uint32>(std::ceil(widest)) + 8);
#endif
    } else {
        s = TTF_RenderUTF8_Blended(f, text.c_str(), white);
    }
    if (!s) return {};  // e.g. invalid UTF-8: the text is simply not drawn
    // On a little-endian machine this format lies in memory as the bytes R, G, B, A, which is what
    // the upload below declares.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(s);
    if (!rgba) return {};
    TextTexture t;
    t.width = rgba->w;
    t.height = rgba->h;
    glGenTextures(1, &t.texture);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The surface pitch may be wider than the row.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba->pixels);
    // Row length is context state; left set, it would skew later uploads of other widths.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The default minifying filter expects mipmaps, and this texture has none.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    SDL_FreeSurface(rgba);
    // Only finished textures are stored. The failures above return an empty TextTexture and are
    // tried again at the next request.
    cache_[key] = {t, frame_};
    return t;
}

// Counts frames and sweeps the cache on every 60th. An entry goes once it has been unused for more
// than 120 frames: last used in frame 100, it survives the sweep at 180 (100 is not below 60) and
// goes at 240 (100 is below 120).
void TextCache::EndFrame() {
    ++frame_;
    if (frame_ % 60 != 0) return;
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second.lastUsed < frame_ - 120) {
            if (it->second.tex.texture) glDeleteTextures(1, &it->second.tex.texture);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- drawing --------------------------------------------------------------

Vector2 AlignText(engine::Rect r, float w, float h, TextAnchor a) {
    // Relies on TextAnchor listing left, centre, right for the upper row, then the middle, then
    // the lower. Value 4 is the centre: a 31 x 16 text in the rectangle {10, 20, 100, 40} gets x =
    // 44.5, rounded to 45, and y = 32. Whole pixels keep the linear filter from blurring the
    // glyphs.
    int i = static_cast<int>(a);
    int col = i % 3, row = i / 3;  // row 0 upper, 2 lower
    float x = col == 0 ? r.x : (col == 1 ? r.x + (r.width - w) * 0.5f : r.x + r.width - w);
    float y = row == 0 ? r.y + r.height - h : (row == 1 ? r.y + (r.height - h) * 0.5f : r.y);
    return {std::floor(x + 0.5f), std::floor(y + 0.5f)};
}

UiRenderer::~UiRenderer() {
    Shutdown();
}

bool UiRenderer::Init(std::string* error) {
    // Built first, so a failure returns before any other GL object has been made.
    program_ = BuildProgram("ui", kUiVs, kUiFs);
    if (!program_) {
        if (error) *error = "the UI shader does not build on this driver";
        return false;
    }
    uScreen_ = glGetUniformLocation(program_, "uScreen");
    uTex_ = glGetUniformLocation(program_, "uTex");
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    // These offsets fix the layout of Vertex: two floats of position, two of texture coordinates
    // and four of colour, in that order. Changing the struct means changing them too.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(4 * sizeof(float)));
    glBindVertexArray(0);
    // A white pixel leaves the vertex colour unchanged when the shader multiplies the two.
    const unsigned char px[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    std::string why;
    // A missing font is logged but does not fail Init: shapes and images still draw, and the text
    // methods return early.
    if (!text_.Init(
            {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
            &why))
        Debug::LogError("UI texts are not drawn: " + why + " (install fonts-wqy-microhei)");
    BuildUiIcons(64, &icons_);
    return true;
}

void UiRenderer::Shutdown() {
    // The cached text textures and the objects below need the GL context. The names are zeroed at
    // the end, so the call from the destructor does nothing after an explicit one.
    text_.Shutdown();
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (white_) glDeleteTextures(1, &white_);
    if (program_) glDeleteProgram(program_);
    vao_ = vbo_ = white_ = program_ = 0;
}

void UiRenderer::Begin(int width, int height) {
    // At least one pixel each way, because the vertex shader divides by the screen size.
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    verts_.clear();
    currentTex_ = white_;
    glViewport(0, 0, width_, height_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha gets its own factors so an opaque target stays opaque: source 0.5 over 1 gives 0.5 + 1
    // * 0.5 = 1, where the colour factors would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// Has to run before a shape appends its vertices: it draws what is waiting with the old texture
// first. Texture 0 stands for the white pixel, so plain shapes in a row share a batch.
void UiRenderer::UseTexture(GLuint tex) {
    if (!tex) tex = white_;
    if (tex != currentTex_) {
        Flush();
        currentTex_ = tex;
    }
}

void UiRenderer::Flush() {
    // Without a program the waiting vertices are dropped, so the list does not grow from frame to
    // frame.
    if (verts_.empty() || !program_) {
        verts_.clear();
        return;
    }
    glUseProgram(program_);
    glUniform2f(uScreen_, static_cast<float>(width_), static_cast<float>(height_));
    glUniform1i(uTex_, 0);
    glActiveTexture(GL_TEXTURE0);
    // Bound here rather than in UseTexture, because TextCache::Get binds other textures while a
    // batch is being collected.
    glBindTexture(GL_TEXTURE_2D, currentTex_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts_.size() * sizeof(Vertex)), verts_.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts_.size()));
    glBindVertexArray(0);
    verts_.clear();
}

void UiRenderer::Rect(engine::Rect r, Color c, GLuint texture, float u0, float v0, float u1, float v1) {
    // Written as a negated test so that a NaN size is turned away as well.
    if (!(r.width > 0 && r.height > 0) || c.a <= 0.0f) return;
    UseTexture(texture);
    float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    // Texture rows run top down, screen rows bottom up.
    Vertex a{x0, y0, u0, v1, c.r, c.g, c.b, c.a}, b{x1, y0, u1, v1, c.r, c.g, c.b, c.a};
    Vertex d{x0, y1, u0, v0, c.r, c.g, c.b, c.a}, e{x1, y1, u1, v0, c.r, c.g, c.b, c.a};
    verts_.insert(verts_.end(), {a, b, e, a, e, d});
}

void UiRenderer::Pie(engine::Rect r, Color c, float fraction, GLuint texture) {
    fraction = Mathf::Clamp01(fraction);
    if (fraction <= 0 || c.a <= 0) return;
    UseTexture(texture);
    Vector2 centre{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    // A full turn has 48 slices, so a quarter gets 12 of 7.5 degrees each; a tiny fraction still
    // gets 2.
    int steps = std::max(2, static_cast<int>(48 * fraction));
    auto at = [&](float t) {
        // Starts at twelve o'clock and runs clockwise: with fraction 0.25, t = 1 gives the angle
        // 0, which is three o'clock. The texture coordinates follow the position in the rectangle,
        // so the slice reveals the image without stretching it. A rectangle that is not square
        // gives an ellipse.
        float ang = Mathf::PI * 0.5f - t * 2.0f * Mathf::PI * fraction;
        float u = 0.5f + 0.5f * std::cos(ang), v = 0.5f + 0.5f * std::sin(ang);
        return Vertex{r.x + u * r.width, r.y + v * r.height, u, 1 - v, c.r, c.g, c.b, c.a};
    };
    Vertex mid{centre.x, centre.y, 0.5f, 0.5f, c.r, c.g, c.b, c.a};
    for (int i = 0; i < steps; ++i) {
        verts_.push_back(mid);
        verts_.push_back(at(static_cast<float>(i) / steps));
        verts_.push_back(at(static_cast<float>(i + 1) / steps));
    }
}

void UiRenderer::Circle(Vector2 centre, float radius, Color c) {
    Pie({centre.x - radius, centre.y - radius, radius * 2, radius * 2}, c, 1.0f);
}

namespace {
// The outline of a rounded rectangle, counter-clockwise, kCornerSteps + 1
// points a corner.
constexpr int kCornerSteps = 5;
std::vector<Vector2> RoundedOutline(engine::Rect r, float radius) {
    // More than half the shorter side would make the corners overlap.
    radius = std::clamp(radius, 0.0f, std::min(r.width, r.height) * 0.5f);
    const Vector2 centres[4] = {{r.x + r.width - radius, r.y + radius},
                                {r.x + r.width - radius, r.y + r.height - radius},
                                {r.x + radius, r.y + r.height - radius},
                                {r.x + radius, r.y + radius}};
    std::vector<Vector2> out;
    out.reserve(4 * (kCornerSteps + 1));
    for (int c = 0; c < 4; ++c) {
        // The corners run bottom right, top right, top left, bottom left, each a quarter turn on
        // from the last, so the arcs join into one loop. The number of points is the same for any
        // radius, which RoundedRect needs to pair two outlines by index.
        float start = -Mathf::PI * 0.5f + static_cast<float>(c) * Mathf::PI * 0.5f;
        for (int i = 0; i <= kCornerSteps; ++i) {
            float a = start + Mathf::PI * 0.5f * static_cast<float>(i) / kCornerSteps;
            out.push_back({centres[c].x + radius * std::cos(a), centres[c].y + radius * std::sin(a)});
        }
    }
    return out;
}
}  // namespace

void UiRenderer::RoundedRect(engine::Rect r, Color fill, float radius, float border, Color borderColor) {
    if (!(r.width > 0 && r.height > 0)) return;
    if (radius <= 0.5f && border <= 0) {
        Rect(r, fill);
        return;
    }
    UseTexture(0);
    auto vert = [](Vector2 p, Color c) { return Vertex{p.x, p.y, 0.5f, 0.5f, c.r, c.g, c.b, c.a}; };
    border = std::clamp(border, 0.0f, std::min(r.width, r.height) * 0.5f);
    std::vector<Vector2> outer = RoundedOutline(r, radius);
    // The inner outline is inset by the border and its radius shrinks by as much, so both arcs
    // share a centre: radius 12 with border 4 gives an inner radius of 8 and a ring of even width.
    engine::Rect in{r.x + border, r.y + border, r.width - 2 * border, r.height - 2 * border};
    std::vector<Vector2> inner = border > 0 ? RoundedOutline(in, std::max(0.0f, radius - border)) : outer;
    const size_t n = inner.size();
    // A fan from the middle works because the outline is convex. It covers just the inner outline,
    // so a translucent border does not mix with the fill.
    if (fill.a > 0) {
        Vector2 mid{in.x + in.width * 0.5f, in.y + in.height * 0.5f};
        for (size_t i = 0; i < n; ++i) {
            verts_.push_back(vert(mid, fill));
            verts_.push_back(vert(inner[i], fill));
            verts_.push_back(vert(inner[(i + 1) % n], fill));
        }
    }
    // One quad for each pair of neighbouring points; the modulo joins the last point to the first.
    if (border > 0 && borderColor.a > 0)
        for (size_t i = 0; i < n; ++i) {
            size_t j = (i + 1) % n;
            Vertex a = vert(outer[i], borderColor), b = vert(outer[j], borderColor);
            Vertex c = vert(inner[j], borderColor), d = vert(inner[i], borderColor);
            verts_.insert(verts_.end(), {a, b, c, a, c, d});
        }
}

void UiRenderer::DrawText(const std::string& s, engine::Rect r, int px, Color c, TextAnchor anchor,
                          bool bestFit) {
    if (s.empty() || c.a <= 0 || !text_.ready()) return;
    int wrap = static_cast<int>(r.width);
    if (bestFit) {
        // Shrink until the wrapped block fits the rectangle without a word
        // cut in two (the wrap cuts only a word wider than the whole line).
        for (int tries = 0; tries < 12 && px > 6; ++tries) {
            // Each size tried leaves a texture in the cache. The same text and box take the same
            // steps next frame, so they are then found there instead of being rendered again.
            TextTexture t = text_.Get(s, px, wrap);
            auto measure = [this, px](const std::string& piece) {
                int pw = 0, ph = 0;
                return text_.Measure(piece, px, &pw, &ph) ? static_cast<float>(pw) : 0.0f;
            };
            if (t.height <= r.height + 1 && t.width <= r.width + 1 &&
                WidestUnbreakable(s, measure) <= r.width + 1)
                break;
            // Integer steps: 24 goes to 20, 17, 14, 11, 9, 7 and 5, where the loop ends. If no
            // size fits, the text is drawn at the last one reached.
            px = px * 85 / 100;
        }
    }
    // Lines break at spaces and between Chinese characters (BreakLines); a
    // word is cut only where it alone is wider than the box. A text that fits
    // on one line is not wrapped at all.
    int w = 0, h = 0;
    if (text_.Measure(s, px, &w, &h) && w <= wrap) wrap = 0;
    TextTexture t = text_.Get(s, px, wrap > 0 ? wrap : 0);
    if (!t.texture) return;
    Vector2 p = AlignText(r, static_cast<float>(t.width), static_cast<float>(t.height), anchor);
    Rect({p.x, p.y, static_cast<float>(t.width), static_cast<float>(t.height)}, c, t.texture);
}

// Draws the wrapped text clipped to the rectangle and returns its full height, or 0 if there is no
// texture, so the caller can tell how far it scrolls. With y = 100, height 200, a 500 pixel
// texture and offset 50, the top lies at 350 and the text's rows 50 to 250 show.
float UiRenderer::DrawScrolledText(const std::string& s, engine::Rect r, int px, Color c, float offset) {
    if (s.empty() || !text_.ready()) return 0;
    // At least 1, because a wrap width of 0 means no wrapping.
    TextTexture t = text_.Get(s, px, std::max(1, static_cast<int>(r.width)));
    if (!t.texture) return 0;
    // Shapes already waiting must be drawn before the scissor is on, or they would be clipped too;
    // the second flush draws the text before it is off again.
    Flush();
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(std::floor(r.x)), static_cast<GLint>(std::floor(r.y)),
              static_cast<GLsizei>(std::max(0.0f, std::ceil(r.width))),
              static_cast<GLsizei>(std::max(0.0f, std::ceil(r.height))));
    float top = r.y + r.height + offset;
    Rect({r.x, top - static_cast<float>(t.height), static_cast<float>(t.width), static_cast<float>(t.height)},
         c, t.texture);
    Flush();
    glDisable(GL_SCISSOR_TEST);
    return static_cast<float>(t.height);
}

void UiRenderer::DrawImage(const Image& img, engine::Rect r, Color c) {
    const Sprite* sprite = img.sprite;
    // A sprite set on the image wins over its name. If neither gives one, the image is drawn as a
    // plain coloured shape.
    if (!sprite && !img.spriteName.empty()) sprite = Resources::LoadSprite(img.spriteName);
    GLuint tex = 0;
    if (sprite) {
        c = {c.r * sprite->tint.r, c.g * sprite->tint.g, c.b * sprite->tint.b, c.a * sprite->tint.a};
        if (sprite->textureId > 0) tex = static_cast<GLuint>(sprite->textureId);
        // Shrinks the longer direction and centres the result: a 200 x 100 sprite in a 300 x 100
        // rectangle becomes 200 wide and moves 50 to the right.
        if (img.preserveAspect && sprite->width > 0 && sprite->height > 0) {
            float aspect = static_cast<float>(sprite->width) / static_cast<float>(sprite->height);
            if (r.width / r.height > aspect) {
                float w = r.height * aspect;
                r.x += (r.width - w) * 0.5f;
                r.width = w;
            } else {
                float h = r.width / aspect;
                r.y += (r.height - h) * 0.5f;
                r.height = h;
            }
        }
    }
    if (img.type != Image::Type::Filled) {
        if (!tex && (img.cornerRadius > 0 || img.borderWidth > 0)) {
            // The skin is in canvas units, so it keeps its look at any screen size.
            UILayout layout = ComputeUILayout(img.gameObject);
            float scale = std::fabs(layout.scale.y) > 1e-4f ? std::fabs(layout.scale.y) : 1.0f;
            Color border = img.borderColor;
            // Fades the border along with the fill: if the image's own alpha is 0.8 and it is
            // drawn at 0.4, the border's alpha is halved. The lower bound avoids dividing by zero.
            border.a *= c.a / std::max(img.color.a, 1e-3f);
            RoundedRect(r, c, img.cornerRadius * scale, img.borderWidth * scale, border);
            return;
        }
        Rect(r, c, tex);
        return;
    }
    float f = Mathf::Clamp01(img.fillAmount());
    switch (img.fillMethod) {
        case Image::FillMethod::Horizontal: {
            engine::Rect part = r;
            part.width = r.width * f;
            // Origin 1 fills from the right: f = 0.25 on a width of 200 starts at 150 and shows u
            // from 0.75 to 1, so the image is uncovered rather than squeezed.
            if (img.fillOrigin == 1) part.x = r.x + r.width - part.width;
            float u0 = (part.x - r.x) / r.width, u1 = u0 + f;
            Rect(part, c, tex, u0, 0, u1, 1);
            break;
        }
        case Image::FillMethod::Vertical: {
            engine::Rect part = r;
            part.height = r.height * f;
            if (img.fillOrigin == 1) part.y = r.y + r.height - part.height;
            // v runs downwards while y runs upwards. Filled from the bottom with f = 0.25, the
            // part shows v from 0.75 to 1; from the top, 0 to 0.25.
            float v1 = 1 - (part.y - r.y) / r.height, v0 = v1 - f;
            Rect(part, c, tex, 0, v0, 1, v1);
            break;
        }
        default:
            Pie(r, c, f, tex);
            break;
    }
}

void UiRenderer::DrawUIModel() {
    // The list order is the drawing order, as depth testing is off.
    for (const UIDrawItem& item : UI::DrawList()) {
        const Graphic* g = item.graphic;
        if (!g || !g->alive()) continue;
        Color c = item.color;
        c.a *= g->canvasAlpha;
        // Too faint to change an 8-bit colour by a full step, so the item is skipped before any
        // text is laid out.
        if (c.a <= 0.002f) continue;
        if (auto* t = dynamic_cast<const Text*>(g)) {
            UILayout layout = ComputeUILayout(t->gameObject);
            float scale = std::fabs(layout.scale.y) > 1e-4f ? std::fabs(layout.scale.y) : 1.0f;
            // The font is rendered at its screen size instead of stretching a texture: size 18 at
            // scale 1.5 gives 27 pixels.
            int px = static_cast<int>(std::lround(static_cast<float>(t->fontSize) * scale));
            if (t->clipToRect)
                t->contentHeight = DrawScrolledText(Lang::Tr(t->text), item.rect, px, c, t->scrollOffset);
            else
                DrawText(Lang::Tr(t->text), item.rect, px, c, t->alignment, t->bestFit);
        } else if (auto* img = dynamic_cast<const Image*>(g)) {
            DrawImage(*img, item.rect, c);
        } else {
            Rect(item.rect, c);
        }
    }
}

void UiRenderer::End() {
    // The last batch goes out while blending is still on and before EndFrame may delete text
    // textures. Depth testing and culling stay off after this, so later 3D drawing must enable
    // what it needs.
    Flush();
    text_.EndFrame();
    glDisable(GL_BLEND);
}

}  // namespace engine
