/*
 * Builds UI objects by stacking small makers: UIObject creates the object with its layer and
 * RectTransform, Place or Stretch lays it out, and the richer makers add an Image, Text or Button
 * on top. The centred makers forward to their anchored twins with the point (0.5, 0.5), so a
 * change to BoxAt reaches boxes, frames, labels, pictures, icons and buttons alike. No state is
 * kept here between calls; the returned pointer is there for further set-up.
 */
#include "engine/ui/widgets.h"

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace engine::widgets {

namespace {

// Hover lifts a button, pressing sinks it: clear at a glance on any colour.
void SkinTints(Selectable* s) {
    s->colors.highlightedColor = {1.18f, 1.18f, 1.18f, 1};
    s->colors.selectedColor = {1.0f, 1.0f, 1.0f, 1};
    s->colors.pressedColor = {0.68f, 0.68f, 0.72f, 1};
    s->colors.disabledColor = {0.55f, 0.55f, 0.58f, 0.75f};
}

}  // namespace

// Bounds are inclusive and tested from small to large: 25 gives 22, 26 gives 30, 39 gives 48, and
// 71 stays 71. Small requests are raised too, so 10 becomes 22.
int TextSize(int requested) {
    if (requested <= 25) return kSmallText;
    if (requested <= 38) return kBodyText;
    if (requested <= 70) return kTitleText;
    return requested;
}

// The match is exact, including case. Sprite names need not follow the label: "Tanks" maps to the
// Heavy icon. The results are string literals, so callers may keep the pointer.
const char* ClassIcon(const std::string& label) {
    if (label == "Ranged") return "UI/Icon/Ranged";
    if (label == "Melee") return "UI/Icon/Melee";
    if (label == "Cavalry") return "UI/Icon/Cavalry";
    if (label == "Tanks") return "UI/Icon/Heavy";
    if (label == "Special") return "UI/Icon/Special";
    if (label == "Epic") return "UI/Icon/Epic";
    return "";
}

GameObject* UIObject(const std::string& name, Transform* parent) {
    GameObject* g = CreateGameObject(name, parent);
    g->SetLayer(kUILayer);
    g->AddComponent<RectTransform>();
    return g;
}

// Needs an object that already has a RectTransform, such as one from UIObject. With both anchors
// on one point the parent's size adds nothing, so the size delta is the full size.
void Place(GameObject* g, Vector2 anchor, Vector2 pos, Vector2 size, Vector2 pivot) {
    auto* rt = g->GetComponent<RectTransform>();
    rt->SetAnchors(anchor, anchor);
    rt->pivot = pivot;
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(pos);
}

GameObject* Panel(const std::string& name, Transform* parent, Color color) {
    GameObject* g = UIObject(name, parent);
    g->GetComponent<RectTransform>()->Stretch();
    // raycastTarget keeps the Image default here, unlike in Frame and Picture, and the backdrop
    // relies on that to catch taps.
    g->AddComponent<Image>()->color = color;
    return g;
}

GameObject* Box(const std::string& name, Transform* parent, Vector2 pos, Vector2 size) {
    return BoxAt(name, parent, {0.5f, 0.5f}, pos, size);
}

GameObject* BoxAt(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size) {
    GameObject* g = UIObject(name, parent);
    // The pivot stays at Place's default centre whatever the anchor. A box 200 wide anchored to
    // the left edge therefore needs x = 100 to touch that edge.
    Place(g, anchor, pos, size);
    return g;
}

// Sets the corners and border alone; the fill colour stays the caller's. A null image is ignored.
void Skin(Image* img, Color border, float corner, float width) {
    if (!img) return;
    img->cornerRadius = corner;
    img->borderWidth = width;
    img->borderColor = border;
}

GameObject* Stretched(const std::string& name, Transform* parent) {
    GameObject* g = UIObject(name, parent);
    g->GetComponent<RectTransform>()->Stretch();
    return g;
}

GameObject* Frame(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size,
                  Color color, bool catchTaps) {
    GameObject* g = BoxAt(name, parent, anchor, pos, size);
    auto* img = g->AddComponent<Image>();
    img->color = color;
    img->raycastTarget = catchTaps;
    Skin(img);
    return g;
}

Text* Label(const std::string& name, Transform* parent, Vector2 pos, Vector2 size, const std::string& text,
            int fontSize) {
    return LabelAt(name, parent, {0.5f, 0.5f}, pos, size, text, fontSize);
}

Text* LabelAt(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size,
              const std::string& text, int fontSize) {
    auto* t = BoxAt(name, parent, anchor, pos, size)->AddComponent<Text>();
    t->text = text;
    t->fontSize = TextSize(fontSize);
    return t;
}

Image* Picture(const std::string& name, Transform* parent, Vector2 pos, Vector2 size, Color color) {
    auto* img = Box(name, parent, pos, size)->AddComponent<Image>();
    img->color = color;
    img->raycastTarget = false;
    return img;
}

Image* Icon(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, float size,
            const std::string& sprite) {
    auto* img = BoxAt(name, parent, anchor, pos, {size, size})->AddComponent<Image>();
    img->SetSprite(sprite);
    // Icons and pictures let taps through, so one laid over a button does not block it.
    img->raycastTarget = false;
    img->preserveAspect = true;
    return img;
}

Button* TextButton(const std::string& name, Transform* parent, Vector2 pos, Vector2 size,
                   const std::string& text, Color color) {
    return ButtonAt(name, parent, {0.5f, 0.5f}, pos, size, text, nullptr, color);
}

Button* ButtonAt(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size,
                 const std::string& text, std::function<void()> onClick, Color color) {
    GameObject* g = BoxAt(name, parent, anchor, pos, size);
    auto* img = g->AddComponent<Image>();
    img->color = color;
    Skin(img, {1, 1, 1, 0.28f}, 12, 2);
    auto* button = g->AddComponent<Button>();
    SkinTints(button);
    // An empty function adds no listener, and the caller can still add one through the returned
    // button. The handle is dropped here, so this listener can later be removed only with
    // RemoveAllListeners.
    if (onClick) button->onClick.AddListener(std::move(onClick));
    GameObject* label = UIObject("Label", g->transform);
    label->GetComponent<RectTransform>()->Stretch();
    auto* t = label->AddComponent<Text>();
    t->text = text;
    t->fontSize = kBodyText;
    // Long captions shrink into the button rather than spill over its edge.
    t->bestFit = true;
    return button;
}

GameObject* FittedCanvas(const std::string& name) {
    GameObject* canvas = UI::CreateCanvas(name);
    // Expand takes the smaller of the two screen-to-reference ratios. A 1600 x 1200 screen scales
    // by 0.833 and gives a canvas of 1920 x 1440: the spare space is added, nothing is cropped.
    canvas->GetComponent<CanvasScaler>()->screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
    return canvas;
}

}  // namespace engine::widgets
