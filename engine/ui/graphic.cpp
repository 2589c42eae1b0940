/*
 * Fills the drawn UI components from template JSON and keeps their linked fields in step. The
 * FromJson of Text, Image and RawImage runs Graphic::FromJson first and then reads its own keys.
 * Image passes its sprite and fill amount through the setters, so a template gets the same lookup
 * and clamping as a call from code.
 */
#include "engine/ui/graphic.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/ui/rect_transform.h"

namespace engine {

void Graphic::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "color", color);
    Read(j, "raycastTarget", raycastTarget);
    bool e = true;
    if (Read(j, "enabled", e)) SetEnabled(e);
}

TextAnchor TextAnchorFromName(const std::string& name, TextAnchor fallback) {
    // Must stay in the order of the TextAnchor enum, because the index is cast straight to it:
    // "MiddleLeft" is index 3, which is TextAnchor::MiddleLeft.
    static const char* names[] = {"UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
                                  "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
    for (int i = 0; i < 9; ++i)
        if (name == names[i]) return static_cast<TextAnchor>(i);
    return fallback;
}

void Text::FromJson(const Json& j, const PrefabContext& ctx) {
    Graphic::FromJson(j, ctx);
    Read(j, "text", text);
    Read(j, "fontSize", fontSize);
    if (fontSize < 1) fontSize = 1;
    Read(j, "font", font);
    Read(j, "bestFit", bestFit);
    std::string a;
    // The present alignment is the fallback, so an unknown name changes nothing.
    if (Read(j, "alignment", a)) alignment = TextAnchorFromName(a, alignment);
}

void Image::SetFillAmount(float v) {
    // NaN would poison the renderer's geometry; keep the old value.
    if (!std::isfinite(v)) return;
    // Out-of-range values are clamped, not refused: 1.3 becomes 1 and -0.2 becomes 0.
    fillAmount_ = Mathf::Clamp01(v);
}

void Image::SetSprite(const Sprite* s) {
    sprite = s;
    // A null sprite clears the name too, so the two fields never name different sprites after this
    // call.
    spriteName = s ? s->name : std::string();
}

void Image::SetSprite(const std::string& name) {
    spriteName = name;
    sprite = name.empty() ? nullptr : Resources::LoadSprite(name);
}

void Image::SetNativeSize() {
    if (!sprite) return;
    if (auto* rt = GetComponent<RectTransform>())
        rt->SetSizeDelta({static_cast<float>(sprite->width), static_cast<float>(sprite->height)});
}

void Image::FromJson(const Json& j, const PrefabContext& ctx) {
    Graphic::FromJson(j, ctx);
    std::string s;
    if (Read(j, "sprite", s)) SetSprite(s);
    // "type" names the component itself in a template.
    if (Read(j, "imageType", s)) {
        // An unrecognised name selects Simple and does not keep the earlier type; fillMethod below
        // falls back to Horizontal in the same way.
        if (s == "Sliced")
            type = Type::Sliced;
        else if (s == "Tiled")
            type = Type::Tiled;
        else if (s == "Filled")
            type = Type::Filled;
        else
            type = Type::Simple;
    }
    if (Read(j, "fillMethod", s)) {
        if (s == "Vertical")
            fillMethod = FillMethod::Vertical;
        else if (s == "Radial90")
            fillMethod = FillMethod::Radial90;
        else if (s == "Radial180")
            fillMethod = FillMethod::Radial180;
        else if (s == "Radial360")
            fillMethod = FillMethod::Radial360;
        else
            fillMethod = FillMethod::Horizontal;
    }
    Read(j, "fillOrigin", fillOrigin);
    float f = fillAmount_;
    if (Read(j, "fillAmount", f)) SetFillAmount(f);
    Read(j, "preserveAspect", preserveAspect);
    Read(j, "cornerRadius", cornerRadius);
    Read(j, "borderWidth", borderWidth);
    Read(j, "borderColor", borderColor);
    bool native = false;
    // Depends on the sprite set by the "sprite" key above. Without a sprite, or without a
    // RectTransform on the object, the size stays as it is.
    if (Read(j, "nativeSize", native) && native) SetNativeSize();
}

void RawImage::FromJson(const Json& j, const PrefabContext& ctx) {
    Graphic::FromJson(j, ctx);
    Read(j, "texture", texture);
}

}  // namespace engine
