// The widget makers every screen builds from, and the one skin they share:
// rounded, bordered panels and buttons, three text sizes, small icons, and
// hover and pressed tints. Every object is on the UI layer with a
// RectTransform; positions are anchored positions in canvas units (a 1920 x
// 1080 reference canvas). The makers without an anchor place at the parent's
// centre; the "...At" makers take the anchor (and pivot) point first.
#pragma once

#include <functional>
#include <string>

#include "engine/core/math.h"

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
class Transform;
}  // namespace engine

namespace engine::widgets {

// Text sizes: a screen's title, the body (buttons, values) and small print
// (captions, hints). Anything else is a deliberate exception.
inline constexpr int kTitleText = 48;
inline constexpr int kBodyText = 30;
inline constexpr int kSmallText = 22;
// The skin's size nearest a requested one (up to 25 small, up to 38 body, up
// to 70 title); a larger one (the game's name) is kept.
int TextSize(int requested);

// The skin's colours.
inline constexpr Color kButtonColor{0.18f, 0.32f, 0.62f, 0.95f};
inline constexpr Color kPrimaryColor{0.2f, 0.58f, 0.3f, 1.0f};
inline constexpr Color kDangerColor{0.62f, 0.24f, 0.2f, 1.0f};
inline constexpr Color kOfferColor{0.56f, 0.34f, 0.78f, 1.0f};
inline constexpr Color kQuietColor{0.36f, 0.38f, 0.44f, 1.0f};
inline constexpr Color kPanelColor{0.07f, 0.09f, 0.14f, 0.88f};
inline constexpr Color kBackdropColor{0.04f, 0.05f, 0.09f, 0.94f};
inline constexpr Color kBorderColor{0.86f, 0.74f, 0.42f, 0.85f};
inline constexpr Color kGoldText{1.0f, 0.86f, 0.36f, 1.0f};
inline constexpr float kCorner = 14;
inline constexpr float kBorder = 3;

// Icon sprites the UI renderer draws at start (plain squares where it does not).
inline constexpr const char* kIconCash = "UI/Icon/Cash";
inline constexpr const char* kIconGems = "UI/Icon/Gems";
inline constexpr const char* kIconUnits = "UI/Icon/Units";
inline constexpr const char* kIconLock = "UI/Icon/Lock";
// The icon of a picker class tab by its label ("Ranged", "Melee", "Cavalry",
// "Tanks", "Special", "Epic"); empty for another name.
const char* ClassIcon(const std::string& classLabel);

// A bare object with a RectTransform on the UI layer.
GameObject* UIObject(const std::string& name, Transform* parent);
// Anchors (both corners at `anchor`), pivot, size and position.
void Place(GameObject* g, Vector2 anchor, Vector2 pos, Vector2 size, Vector2 pivot = {0.5f, 0.5f});

// A stretched backdrop; it also catches taps, so controls underneath stay untouched.
GameObject* Panel(const std::string& name, Transform* parent, Color color);
// An empty box.
GameObject* Box(const std::string& name, Transform* parent, Vector2 pos, Vector2 size);
GameObject* BoxAt(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size);
// An empty object stretched over its parent (a layer of a screen).
GameObject* Stretched(const std::string& name, Transform* parent);
// A skinned panel: rounded, with a border. By default it only informs and
// lets taps through to what lies under it; `catchTaps` makes it a wall.
GameObject* Frame(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size,
                  Color color = kPanelColor, bool catchTaps = false);
// Gives an existing image the skin's corners and border.
void Skin(Image* img, Color border = kBorderColor, float corner = kCorner, float width = kBorder);

Text* Label(const std::string& name, Transform* parent, Vector2 pos, Vector2 size, const std::string& text,
            int fontSize = kBodyText);
Text* LabelAt(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size,
              const std::string& text, int fontSize = kBodyText);
Image* Picture(const std::string& name, Transform* parent, Vector2 pos, Vector2 size, Color color);
// A small icon sprite (no taps).
Image* Icon(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, float size,
            const std::string& sprite);

// A skinned button with a stretched text child "Label" (hover lightens it,
// pressing darkens it).
Button* TextButton(const std::string& name, Transform* parent, Vector2 pos, Vector2 size,
                   const std::string& text, Color color = kButtonColor);
Button* ButtonAt(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size,
                 const std::string& text, std::function<void()> onClick = nullptr,
                 Color color = kButtonColor);

// A screen canvas whose whole reference layout fits any screen shape, so
// nothing laid out in it is cut off on a 4:3 or an ultra-wide screen.
GameObject* FittedCanvas(const std::string& name = "Canvas");

}  // namespace engine::widgets
