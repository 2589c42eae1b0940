// Draws the retained UI model (UI::DrawList) and the frontend's own overlays:
// rectangles, sprites, fill amounts and texts through SDL2_ttf. Texts are
// rendered once per (text, size, wrap width) and kept while they are used.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/resources.h"
#include "engine/render/gl_api.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

class Image;
class Text;
enum class TextAnchor;

struct TextTexture {
    GLuint texture = 0;
    int width = 0, height = 0;
};

class TextCache {
public:
    ~TextCache();
    // Opens the first font that exists; false (with a message) when none does:
    // texts are then skipped, everything else still draws.
    bool Init(const std::vector<std::string>& fontPaths, std::string* error);
    void Shutdown();
    bool ready() const { return !fontPath_.empty(); }
    // White glyphs with alpha; null texture for empty text or no font.
    TextTexture Get(const std::string& text, int pixelSize, int wrapWidth);
    // Measures without a texture.
    bool Measure(const std::string& text, int pixelSize, int* w, int* h);
    // Drops textures unused for a while.
    void EndFrame();
    size_t cachedCount() const { return cache_.size(); }

private:
    TTF_Font* Font(int pixelSize);
    std::string fontPath_;
    bool ownsTtf_ = false;
    std::map<int, TTF_Font*> fonts_;
    struct Entry {
        TextTexture tex;
        int64_t lastUsed = 0;
    };
    std::map<std::tuple<std::string, int, int>, Entry> cache_;
    int64_t frame_ = 0;
};

class UiRenderer {
public:
    ~UiRenderer();
    bool Init(std::string* error);
    void Shutdown();
    TextCache& text() { return text_; }
    // The icon sprites made at Init, registered in the context current then.
    const std::vector<Sprite>& icons() const { return icons_; }

    // Screen pixels, origin bottom left.
    void Begin(int width, int height);
    void Rect(engine::Rect r, Color c, GLuint texture = 0, float u0 = 0, float v0 = 0, float u1 = 1,
              float v1 = 1);
    // A pie from `fraction` of a full turn, clockwise from the top (radial fills).
    void Pie(engine::Rect r, Color c, float fraction, GLuint texture = 0);
    void Circle(Vector2 centre, float radius, Color c);
    // A rectangle with rounded corners (radius in pixels) and, when `border`
    // is over 0, a ring of `borderColor` inside its edge. A few triangles a
    // corner: cheap on a software GL driver.
    void RoundedRect(engine::Rect r, Color fill, float radius, float border = 0, Color borderColor = {});
    void DrawText(const std::string& s, engine::Rect r, int pixelSize, Color c, TextAnchor anchor,
                  bool bestFit);
    // A scrolling text: wrapped to the box, moved up by `offset`, clipped to
    // the box; returns the laid-out height.
    float DrawScrolledText(const std::string& s, engine::Rect r, int pixelSize, Color c, float offset);
    // The whole UI model, back to front.
    void DrawUIModel();
    void End();

private:
    struct Vertex {
        float x, y, u, v, r, g, b, a;
    };
    void Flush();
    void UseTexture(GLuint tex);
    void DrawImage(const Image& img, engine::Rect r, Color c);

    GLuint program_ = 0, vao_ = 0, vbo_ = 0, white_ = 0;
    GLint uScreen_ = -1, uTex_ = -1;
    GLuint currentTex_ = 0;
    std::vector<Vertex> verts_;
    int width_ = 1, height_ = 1;
    std::vector<Sprite> icons_;
    TextCache text_;
};

// Where a text block of size (w, h) sits inside `r` for an alignment.
Vector2 AlignText(engine::Rect r, float w, float h, TextAnchor anchor);

}  // namespace engine
