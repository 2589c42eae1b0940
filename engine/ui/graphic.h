// Drawn UI elements. Nothing here draws: the renderer reads these fields.
#pragma once

#include <string>

#include "engine/core/json.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"

namespace engine {

class Graphic : public Behaviour {
public:
    Color color = Color::white();
    // Whether the event system hits this element.
    bool raycastTarget = true;
    // Opacity set by controls (a toggle hides its check mark with it); the
    // renderer multiplies it in.
    float canvasAlpha = 1.0f;

    void FromJson(const Json& j, const PrefabContext& ctx);
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
TextAnchor TextAnchorFromName(const std::string& name, TextAnchor fallback = TextAnchor::MiddleCenter);

class Text : public Graphic {
public:
    Text() { raycastTarget = false; }
    std::string text;  // UTF-8
    int fontSize = 24;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    std::string font;  // empty: the renderer's default font
    bool bestFit = false;
    // A text longer than its box may scroll inside it: drawn clipped to the
    // box and moved up by scrollOffset screen pixels. The renderer writes the
    // laid-out height (screen pixels) into contentHeight.
    bool clipToRect = false;
    float scrollOffset = 0;
    mutable float contentHeight = 0;

    void FromJson(const Json& j, const PrefabContext& ctx);
};

class Image : public Graphic {
public:
    enum class Type { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

    // The sprite, or only its name when no sprite of that name is registered
    // (the renderer draws a plain rectangle then).
    const Sprite* sprite = nullptr;
    std::string spriteName;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    bool preserveAspect = false;
    // The skin of a plain (sprite-less) panel or button, in canvas units:
    // rounded corners and a border drawn inside the edge.
    float cornerRadius = 0;
    float borderWidth = 0;
    Color borderColor{0, 0, 0, 0};

    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float v);
    void SetSprite(const Sprite* s);
    // Looks the sprite up by name; keeps the name even when none is found.
    void SetSprite(const std::string& name);
    // sizeDelta = the sprite's pixel size; no effect without a sprite.
    void SetNativeSize();

    void FromJson(const Json& j, const PrefabContext& ctx);

private:
    float fillAmount_ = 1.0f;
};

// A raw texture surface; the renderer decides what to show in it.
class RawImage : public Graphic {
public:
    std::string texture;
    void FromJson(const Json& j, const PrefabContext& ctx);
};

}  // namespace engine
