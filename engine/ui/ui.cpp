/*
 * Walks the object trees under the root canvases, resolving each visited object's screen layout on
 * the way down, and answers hit tests, draw lists, dumps and layout syncing through visitors
 * passed to that walk. Visits run back to front, so the last match at a point is the topmost.
 * Pointer input builds on this: a raycast gives the hit object, FindHandler climbs from it to the
 * nearest object that handles the event, and Execute calls the handlers there. The current press,
 * hover and selection live in a UIState held by the current Context. InstallUI has to run first
 * for pointer handling and layout syncing to happen every frame.
 */
#include "engine/ui/ui.h"

#include <algorithm>

#include "engine/core/context.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"

namespace engine {

namespace {

// One pointer's press: who took it and where.
struct PointerState {
    Ref<GameObject> press;  // got OnPointerDown (or the click handler when none)
    Ref<GameObject> click;  // click handler under the press
    Ref<GameObject> drag;
    Vector2 pressPosition;
    bool active = false;
};

// One per Context, reached through S(). The installed flag sits beside the interaction state but
// outlives a reset, which clears the other fields one by one.
struct UIState {
    PointerState pointer;
    Ref<GameObject> hovered;
    Ref<GameObject> selected;
    bool installed = false;
};

UIState& S() {
    return Context::Current().Part<UIState>();
}

Vector2 XY(Vector3 v) {
    return {v.x, v.y};
}

// ---------------------------------------------------------------- traversal

using VisitFn = std::function<void(GameObject*, const UILayout&, int sortingOrder)>;

// Pre-order walk: a parent is visited before its children and siblings in child order, which is
// the drawing order. The order value is handed down unchanged, so everything below a root canvas
// reports that root's sortingOrder.
void WalkTree(GameObject* obj, const UILayout& layout, int order, bool includeInactive, const VisitFn& fn) {
    fn(obj, layout, order);
    // Copy: a visitor never changes the tree, but stay safe against it.
    std::vector<Transform*> kids = obj->transform->children();
    for (Transform* ch : kids) {
        GameObject* g = ch->gameObject;
        if (!g || !g->alive()) continue;
        // Testing activeSelf is enough, because an inactive ancestor has already ended the descent
        // and RootCanvases checks the root with activeInHierarchy.
        if (!includeInactive && !g->activeSelf()) continue;
        WalkTree(g, LayoutChild(layout, g), order, includeInactive, fn);
    }
}

// Root canvases back to front: sortingOrder, then creation order.
std::vector<Canvas*> RootCanvases(bool includeInactive) {
    std::vector<Canvas*> roots;
    for (Canvas* c : Canvas::All()) {
        if (!c->alive() || !c->gameObject || !c->isRootCanvas()) continue;
        if (!includeInactive && (!c->enabled() || !c->gameObject->activeInHierarchy())) continue;
        roots.push_back(c);
    }
    // The sort must be stable so that ties keep the order of Canvas::All(). With orders 5, 0, 5
    // the result is the 0, then the first 5, then the second 5, which ends up on top.
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return roots;
}

void Walk(bool includeInactive, const VisitFn& fn) {
    for (Canvas* c : RootCanvases(includeInactive))
        WalkTree(c->gameObject, RootLayout(c->gameObject), c->sortingOrder, includeInactive, fn);
}

// Needs the UI layer on the object itself, at least one enabled graphic that takes raycasts, and
// canvas groups that let them block. The groups are resolved only once a graphic qualifies.
bool IsRaycastTarget(const GameObject* g) {
    if (g->layer() != kUILayer) return false;
    bool any = false;
    for (auto* gr : g->GetComponents<Graphic>())
        if (gr->enabled() && gr->raycastTarget) any = true;
    return any && ResolveCanvasGroups(g).blocksRaycasts;
}

// ---------------------------------------------------------------- dispatch

template <class I>
std::vector<I*> HandlersOn(GameObject* g) {
    // Gathers the handlers into a list before any is called, so a callback that adds components
    // does not disturb the iteration.
    std::vector<I*> out;
    for (auto& c : g->components())
        if (c->alive() && c->enabled())
            if (auto* h = dynamic_cast<I*>(c.get())) out.push_back(h);
    return out;
}

// Climbs from the hit object to the nearest one, itself included, with a live and enabled
// component implementing I. A hit on a label inside a button thus resolves to the button. Disabled
// handlers are passed over and the climb goes on; a null start gives null.
template <class I>
GameObject* FindHandler(GameObject* from) {
    for (Transform* t = from ? from->transform : nullptr; t; t = t->parent())
        if (!HandlersOn<I>(t->gameObject).empty()) return t->gameObject;
    return nullptr;
}

template <class I, class Fn>
void Execute(GameObject* g, Fn fn) {
    if (!g || !g->alive()) return;
    for (I* h : HandlersOn<I>(g)) {
        // An earlier handler may have destroyed the object.
        if (!g->alive()) return;
        fn(h);
    }
}

// Pressing empty space, or something without a Selectable, clears the selection.
void Select(GameObject* g) {
    S().selected = (g && g->GetComponent<Selectable>()) ? g : nullptr;
}

// The down and click handlers are searched separately and may be different objects. The press
// belongs to the down handler if there is one, otherwise to the click handler, but OnPointerDown
// is sent only to the former. The state is stored before the handlers run.
void PressAt(PointerState& ps, Vector2 pos) {
    PointerEventData e;
    e.position = e.pressPosition = pos;
    e.hit = UI::RaycastTop(pos);
    GameObject* down = FindHandler<IPointerDownHandler>(e.hit);
    GameObject* click = FindHandler<IPointerClickHandler>(e.hit);
    GameObject* press = down ? down : click;
    ps.press = press;
    ps.click = click;
    ps.drag = FindHandler<IDragHandler>(e.hit);
    ps.pressPosition = pos;
    ps.active = true;
    e.pointerPress = press;
    Select(press);
    Execute<IPointerDownHandler>(down, [&](IPointerDownHandler* h) { h->OnPointerDown(e); });
}

// No new raycast here: the drag stays with the object found at press time, even when the pointer
// leaves it. There is no distance threshold, so OnDrag can arrive without any movement.
void DragAt(PointerState& ps, Vector2 pos) {
    GameObject* drag = ps.drag.get();
    if (!ps.active || !drag) return;
    PointerEventData e;
    e.position = pos;
    e.pressPosition = ps.pressPosition;
    e.pointerPress = ps.press.get();
    Execute<IDragHandler>(drag, [&](IDragHandler* h) { h->OnDrag(e); });
}

// Returns the object that got the click, if any.
GameObject* ReleaseAt(PointerState& ps, Vector2 pos) {
    if (!ps.active) return nullptr;
    PointerEventData e;
    e.position = pos;
    e.pressPosition = ps.pressPosition;
    e.hit = UI::RaycastTop(pos);
    e.pointerPress = ps.press.get();
    // The up event goes to whoever took the press, wherever the pointer is now.
    Execute<IPointerUpHandler>(ps.press.get(), [&](IPointerUpHandler* h) { h->OnPointerUp(e); });
    GameObject* clickNow = FindHandler<IPointerClickHandler>(e.hit);
    GameObject* clicked = nullptr;
    // A click needs the same handler under press and release, so sliding off a button before
    // letting go cancels it. The null test keeps a press and release over nothing from comparing
    // equal.
    if (clickNow && clickNow == ps.click.get()) {
        clicked = clickNow;
        Execute<IPointerClickHandler>(clickNow, [&](IPointerClickHandler* h) { h->OnPointerClick(e); });
    }
    ps = PointerState{};
    return clicked;
}

// Compares the resolved handlers, not the raw hits, so moving between two child graphics of one
// button sends no events. The old object gets its exit before the new one is stored and entered.
void UpdateHover(GameObject* hit) {
    GameObject* now = FindHandler<IPointerEnterHandler>(hit);
    GameObject* before = S().hovered.get();
    if (now == before) return;
    PointerEventData e;
    e.position = XY(Input::mousePosition());
    e.hit = hit;
    Execute<IPointerExitHandler>(before, [&](IPointerExitHandler* h) { h->OnPointerExit(e); });
    S().hovered = now;
    Execute<IPointerEnterHandler>(now, [&](IPointerEnterHandler* h) { h->OnPointerEnter(e); });
}

std::string PathOf(const GameObject* g) {
    std::string path = g->name;
    for (const Transform* t = g->transform->parent(); t; t = t->parent())
        path = t->gameObject->name + "/" + path;
    return path;
}

// The order of the tests sets the precedence: a button that also carries an Image is reported as
// "Button".
std::string TypeOf(const GameObject* g) {
    if (g->GetComponent<Button>()) return "Button";
    if (g->GetComponent<Slider>()) return "Slider";
    if (g->GetComponent<Toggle>()) return "Toggle";
    if (g->GetComponent<Text>()) return "Text";
    if (g->GetComponent<Image>()) return "Image";
    if (g->GetComponent<RawImage>()) return "RawImage";
    if (g->GetComponent<Canvas>()) return "Canvas";
    return "";
}

// The fallback lets Click report a plain-named inactive object as not active instead of not found.
// A name containing '/' gets no such second search.
GameObject* FindForClick(const std::string& name) {
    if (GameObject* g = GameObject::Find(name)) return g;
    if (name.find('/') == std::string::npos) return GameObject::FindIncludingInactive(name);
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- UI

namespace UI {

std::vector<GameObject*> RaycastAll(Vector2 screen) {
    std::vector<GameObject*> hits;
    Walk(false, [&](GameObject* g, const UILayout& l, int) {
        if (l.screen.Contains(screen) && IsRaycastTarget(g)) hits.push_back(g);
    });
    std::reverse(hits.begin(), hits.end());
    return hits;
}

// Each match overwrites the one before, so the walk has to run to the end; the result equals the
// first entry of RaycastAll.
GameObject* RaycastTop(Vector2 screen) {
    GameObject* top = nullptr;
    Walk(false, [&](GameObject* g, const UILayout& l, int) {
        if (l.screen.Contains(screen) && IsRaycastTarget(g)) top = g;
    });
    return top;
}

bool IsPointerOverGameObject() {
    return RaycastTop(XY(Input::mousePosition())) != nullptr;
}

GameObject* SelectedGameObject() {
    return S().selected.get();
}
void SetSelectedGameObject(GameObject* obj) {
    S().selected = obj;
}

void ProcessPointer() {
    UIState& s = S();
    // With no canvas left, the round still runs while a press or hover is pending, so the release
    // and exit events can go out.
    if (Canvas::All().empty() && !s.pointer.active && !s.hovered.get()) return;
    Vector2 pos = XY(Input::mousePosition());
    UpdateHover(RaycastTop(pos));
    // Press, drag, release in this order lets a press and release that fall in the same frame
    // still make a complete click.
    if (Input::GetMouseButtonDown(0)) PressAt(s.pointer, pos);
    if (Input::GetMouseButton(0)) DragAt(s.pointer, pos);
    if (Input::GetMouseButtonUp(0)) ReleaseAt(s.pointer, pos);
}

bool Click(GameObject* obj) {
    if (!obj || !obj->alive()) {
        Debug::LogWarning("UI.Click: the object is gone");
        return false;
    }
    if (!obj->activeInHierarchy()) {
        Debug::LogWarning("UI.Click: '" + obj->name + "' is not active");
        return false;
    }
    auto* rt = obj->GetComponent<RectTransform>();
    Canvas* canvas = rt ? rt->GetCanvas() : nullptr;
    if (!canvas || !canvas->enabled()) {
        Debug::LogWarning("UI.Click: '" + obj->name + "' is not on a shown canvas");
        return false;
    }
    Vector2 centre = rt->GetScreenCenter();
    GameObject* hit = RaycastTop(centre);
    if (!hit) {
        Debug::LogWarning("UI.Click: nothing can be hit at the centre of '" + obj->name + "'");
        return false;
    }
    // Either direction counts. Asking for a button may hit its label, and asking for a label that
    // takes no raycasts may hit the button around it. A sibling on top fails as covering.
    bool related = hit->transform->IsChildOf(obj->transform) || obj->transform->IsChildOf(hit->transform);
    if (!related) {
        Debug::LogWarning("UI.Click: '" + obj->name + "' is covered by '" + hit->name + "'");
        return false;
    }
    GameObject* handler = FindHandler<IPointerClickHandler>(hit);
    if (!handler) {
        Debug::LogWarning("UI.Click: '" + obj->name + "' does not take clicks");
        return false;
    }
    auto* sel = handler->GetComponent<Selectable>();
    // Read before the tap, since the handlers may change the control's state. The events are sent
    // even when this is false; only the result differs.
    bool accepts = !sel || sel->IsInteractable();
    // A tap of its own: the real pointer's press, if any, is left alone.
    PointerState tap;
    // The press state is separate, but PressAt still moves the shared selection.
    PressAt(tap, centre);
    GameObject* clicked = ReleaseAt(tap, centre);
    if (!accepts) {
        Debug::LogWarning("UI.Click: '" + handler->name + "' is not interactable");
        return false;
    }
    return clicked != nullptr;
}

bool Click(const std::string& name) {
    GameObject* g = FindForClick(name);
    if (!g) {
        Debug::LogWarning("UI.Click: no object named '" + name + "'");
        return false;
    }
    return Click(g);
}

std::vector<UIElementInfo> Dump() {
    std::vector<UIElementInfo> out;
    Walk(true, [&](GameObject* g, const UILayout& l, int) {
        UIElementInfo info;
        info.name = g->name;
        info.path = PathOf(g);
        info.type = TypeOf(g);
        info.active = g->activeInHierarchy();
        info.rect = l.screen;
        if (auto* t = g->GetComponent<Text>())
            info.text = t->text;
        else if (auto* tc = g->GetComponentInChildren<Text>(true))
            info.text = tc->text;
        // Objects without a Selectable keep the default false.
        if (auto* sel = g->GetComponent<Selectable>())
            info.interactable = info.active && sel->enabled() && sel->IsInteractable();
        if (auto* sl = g->GetComponent<Slider>()) info.value = sl->value();
        if (auto* tg = g->GetComponent<Toggle>()) info.value = tg->isOn() ? 1.0f : 0.0f;
        out.push_back(std::move(info));
    });
    return out;
}

std::vector<UIDrawItem> DrawList() {
    std::vector<UIDrawItem> out;
    Walk(false, [&](GameObject* g, const UILayout& l, int order) {
        auto graphics = g->GetComponents<Graphic>();
        if (graphics.empty()) return;
        float groupAlpha = ResolveCanvasGroups(g).alpha;
        auto* sel = g->GetComponent<Selectable>();
        for (Graphic* gr : graphics) {
            if (!gr->enabled()) continue;
            Color c = gr->color;
            // Alphas multiply: a graphic at 1 in a group at 0.5, with canvasAlpha 1 and a tint
            // alpha of 0.5, is drawn at 0.25. A canvasAlpha above 1 counts as 1.
            c.a *= groupAlpha * Mathf::Clamp01(gr->canvasAlpha);
            if (sel && sel->targetGraphic.get() == gr) {
                Color t = sel->CurrentTint();
                c = {c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a};
            }
            // The item points at the live component, while rect and colour are copies, so use the
            // list before graphics are destroyed.
            out.push_back({gr, l.screen, c, order});
        }
    });
    return out;
}

void UpdateLayout() {
    // The visitor is empty because the walk does the work: computing each layout syncs the
    // element. Inactive objects are included.
    Walk(true, [](GameObject*, const UILayout&, int) {});
}

}  // namespace UI

// ---------------------------------------------------------------- install

void InstallUI() {
    UIState& s = S();
    if (s.installed) return;
    s.installed = true;
    ComponentFactory::RegisterType<RectTransform>("RectTransform");
    ComponentFactory::RegisterType<Canvas>("Canvas");
    ComponentFactory::RegisterType<CanvasScaler>("CanvasScaler");
    ComponentFactory::RegisterType<CanvasGroup>("CanvasGroup");
    ComponentFactory::RegisterType<Text>("Text");
    ComponentFactory::RegisterType<Image>("Image");
    ComponentFactory::RegisterType<RawImage>("RawImage");
    ComponentFactory::RegisterType<Button>("Button");
    ComponentFactory::RegisterType<Slider>("Slider");
    ComponentFactory::RegisterType<Toggle>("Toggle");
    ComponentFactory::RegisterType<EventSystem>("EventSystem");
    Engine& eng = Engine::Get();
    // Pointer events go out after every input backend has pumped and before
    // any Update, so game code sees this frame's clicks and
    // IsPointerOverGameObject() agrees with them.
    eng.AddHook(Phase::BeforeUpdate, [] { UI::ProcessPointer(); });
    // Keep Transforms of UI elements in step after the tweens moved them.
    eng.AddHook(Phase::EndOfFrame, [] { UI::UpdateLayout(); });
    // Drops the press, hover and selection without sending up or exit events. The installed flag
    // is left set, so a later InstallUI does not add the hooks twice.
    eng.AddResetHook([] {
        UIState& st = S();
        st.pointer = PointerState{};
        st.hovered = nullptr;
        st.selected = nullptr;
        EventSystem::current() = nullptr;
    });
}

GameObject* UI::CreateCanvas(const std::string& name, Vector2 reference, float match) {
    GameObject* canvasObj = CreateGameObject(name);
    // IsRaycastTarget checks each object's own layer, so a graphic on another layer is drawn but
    // never hit.
    canvasObj->SetLayer(kUILayer);
    canvasObj->AddComponent<Canvas>();
    canvasObj->AddComponent<RectTransform>();
    auto* scaler = canvasObj->AddComponent<CanvasScaler>();
    scaler->referenceResolution = reference;
    scaler->matchWidthOrHeight = match;
    return canvasObj;
}

}  // namespace engine
