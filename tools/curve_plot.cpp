/*
 * Draws the curve into an RGBA buffer in memory and writes it as a PNG. Plot fixes the level range
 * from the first and last point, maps levels and shares to pixels, then paints from back to front:
 * grid, axes, dashed target, joined results, dots and legend. Canvas clips each pixel, so shapes
 * may run over the edge. Labels need a font from OpenFont; without one the picture is still drawn,
 * only without text.
 */
#include "tools/curve_plot.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/render/png.h"

namespace curve {

namespace {

struct Rgb {
    unsigned char r, g, b;
};

struct Canvas {
    int w, h;
    std::vector<unsigned char> px;
    TTF_Font* font = nullptr;
    Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width * height * 4), 255) {}
    // Blends towards c by a: black at 0.5 over white gives 127. The alpha byte keeps the 255 set
    // by the constructor, so the picture stays opaque.
    void Put(int x, int y, Rgb c, float a = 1) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        unsigned char* p = &px[static_cast<size_t>((y * w + x) * 4)];
        p[0] = static_cast<unsigned char>(p[0] + (c.r - p[0]) * a);
        p[1] = static_cast<unsigned char>(p[1] + (c.g - p[1]) * a);
        p[2] = static_cast<unsigned char>(p[2] + (c.b - p[2]) * a);
    }
    void Dot(int x, int y, int radius, Rgb c) {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (dx * dx + dy * dy <= radius * radius) Put(x + dx, y + dy, c);
    }
    // One step per pixel along the longer axis, so a slanted line has no gaps. With dash 6, steps
    // 0 to 5 are drawn and 6 to 11 skipped.
    void Line(int x0, int y0, int x1, int y1, Rgb c, int dash = 0) {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            if (dash > 0 && (i / dash) % 2 == 1) continue;
            // Both ends on one pixel give zero steps; the test avoids dividing by zero and one
            // point is drawn.
            const float t = steps ? static_cast<float>(i) / steps : 0;
            const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
            const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
            Put(x, y, c);
            Put(x, y + 1, c);
        }
    }
    // Text from its top-left corner, or centred on x.
    void Text(const std::string& text, int x, int y, bool centre = false) {
        if (!font || text.empty()) return;
        SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{0, 0, 0, 255});
        if (!s) return;
        // RGBA32 fixes the byte order in memory, so offset 3 below is the alpha on any machine.
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(s);
        if (!rgba) return;
        if (centre) x -= rgba->w / 2;
        const auto* src = static_cast<const unsigned char*>(rgba->pixels);
        for (int ty = 0; ty < rgba->h; ++ty)
            for (int tx = 0; tx < rgba->w; ++tx) {
                // Rows are pitch bytes apart, which may be more than four times the width.
                const float a = src[ty * rgba->pitch + tx * 4 + 3] / 255.0f;
                if (a > 0) Put(x + tx, y + ty, {0, 0, 0}, a);
            }
        SDL_FreeSurface(rgba);
    }
};

// Returns the first listed font that exists and opens, or null, which Canvas::Text accepts.
TTF_Font* OpenFont() {
    if (TTF_WasInit() == 0 && TTF_Init() != 0) return nullptr;
    for (const char* path :
         {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
          "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
        if (std::filesystem::exists(path))
            if (TTF_Font* f = TTF_OpenFont(path, 13)) return f;
    return nullptr;
}

}  // namespace

bool Plot(const std::vector<Point>& points, const std::function<double(int)>& target,
          const std::string& title, const std::string& file, std::string* error) {
    int first = 1, last = 1;
    if (!points.empty()) {
        first = points.front().level;
        last = points.back().level;
    }
    const int left = 60, top = 50, width = 640, height = 320;
    Canvas c(left + width + 30, top + height + 90);
    c.font = OpenFont();
    auto X = [&](double level) {
        // At least 1, so a single level does not divide by zero and lands on the left axis.
        const double span = std::max(1, last - first);
        return left + static_cast<int>(std::lround((level - first) / span * width));
    };
    // Pixel rows grow downwards, hence 1 - share: 0.6 lands 128 pixels below the top, at 178.
    auto Y = [&](double share) { return top + static_cast<int>(std::lround((1 - share) * height)); };
    c.Text(title, 10, 10);
    // Grid and axes: every 10 % and every level.
    for (int p = 0; p <= 100; p += 10) {
        c.Line(left, Y(p / 100.0), left + width, Y(p / 100.0), {225, 225, 225});
        c.Text(std::to_string(p) + " %", left - 50, Y(p / 100.0) - 8);
    }
    for (int l = first; l <= last; ++l) {
        c.Line(X(l), top, X(l), top + height, {235, 235, 235});
        c.Text(std::to_string(l), X(l), top + height + 6, true);
    }
    c.Line(left, top + height, left + width, top + height, {0, 0, 0});
    c.Line(left, top, left, top + height, {0, 0, 0});
    c.Text("level", left + width / 2, top + height + 24, true);
    if (target)
        for (int l = first; l < last; ++l)
            c.Line(X(l), Y(target(l)), X(l + 1), Y(target(l + 1)), {120, 120, 120}, 6);
    const Point* previous = nullptr;
    for (const Point& p : points) {
        if (!p.won) {
            // Breaks the line, so the levels on either side of an unwon one are not joined across
            // it.
            previous = nullptr;
            continue;
        }
        if (previous)
            c.Line(X(previous->level), Y(previous->cashLeft), X(p.level), Y(p.cashLeft), {40, 90, 200});
        previous = &p;
    }
    // A second pass, so that the dots lie on top of the lines.
    for (const Point& p : points) {
        if (!p.won) {
            // A level with no win found: a red mark on the axis.
            c.Dot(X(p.level), top + height, 5, {210, 40, 40});
            continue;
        }
        c.Dot(X(p.level), Y(p.cashLeft), 4, p.breather ? Rgb{40, 170, 80} : Rgb{40, 90, 200});
    }
    c.Text("blue: the share of the cash left after the best win found; green: a breather;", 10,
           top + height + 46);
    c.Text("dashed: the intended curve; red on the axis: no win found", 10, top + height + 64);
    if (c.font) TTF_CloseFont(c.font);
    return engine::WritePng(file, c.w, c.h, c.px, error);
}

}  // namespace curve
