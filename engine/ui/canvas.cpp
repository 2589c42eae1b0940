/*
 * Keeps a list of live canvases per engine context and works out two things for them: the scale a
 * canvas is drawn at, and the combined effect of the canvas groups above an object. A canvas asks
 * the scaler on its own object for the scale, which comes from a fixed factor or from the screen
 * size against a reference size. Each scale result passes one validity check and falls back to 1.
 * Group state is recomputed on each call by walking up the parents, with nothing cached.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/context.h"
#include "engine/core/screen.h"
#include "engine/core/ui_scale.h"

namespace engine {

namespace {
std::vector<Canvas*>& CanvasList() {
    struct CanvasListPart {
        std::vector<Canvas*> list{};
    };
    return Context::Current().Part<CanvasListPart>().list;
}

bool ValidScale(float s) {
    return std::isfinite(s) && s > 1e-6f;
}
}  // namespace

// ---------------------------------------------------------------- Canvas

Canvas::Canvas() {
    CanvasList().push_back(this);
}

// Only the current context's list is searched, so a canvas must be destroyed under the context it
// was created in.
Canvas::~Canvas() {
    auto& l = CanvasList();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

// This is the live list, not a copy: creating or destroying a canvas during a loop over it
// invalidates the iterators.
const std::vector<Canvas*>& Canvas::All() {
    return CanvasList();
}

float Canvas::scaleFactor() const {
    auto* scaler = GetComponent<CanvasScaler>();
    if (!scaler || !scaler->enabled()) return 1.0f;
    float s = scaler->scaleFactor();
    return ValidScale(s) ? s : 1.0f;
}

bool Canvas::isRootCanvas() const {
    Transform* t = transform();
    if (!t) return false;
    // An ancestor's canvas counts whether or not it is enabled.
    for (Transform* p = t->parent(); p; p = p->parent())
        if (p->gameObject->GetComponent<Canvas>()) return false;
    return true;
}

void Canvas::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "sortingOrder", sortingOrder);
    bool e = true;
    if (Read(j, "enabled", e)) SetEnabled(e);
}

// ---------------------------------------------------------------- CanvasScaler

float CanvasScaler::ComputeScaleFactor(Vector2 screen, Vector2 reference, float match) {
    // Written as a negated test so that NaN sizes, which fail every comparison, also end up here.
    if (!(screen.x > 0 && screen.y > 0 && reference.x > 0 && reference.y > 0)) return 1.0f;
    if (!std::isfinite(match)) match = 0.5f;
    match = Mathf::Clamp01(match);
    // Blending in log space keeps a 2x-wide and a 2x-tall screen symmetric.
    float logW = std::log2(screen.x / reference.x);
    float logH = std::log2(screen.y / reference.y);
    // With ratios of 2 in width and 1 in height, match 0 gives 2, match 1 gives 1 and match 0.5
    // gives about 1.41.
    float s = std::exp2(logW + (logH - logW) * match);
    return ValidScale(s) ? s : 1.0f;
}

float CanvasScaler::scaleFactor() const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize)
        return ValidScale(constantScaleFactor) ? constantScaleFactor : 1.0f;
    if (screenMatchMode == ScreenMatchMode::Expand && referenceResolution.x > 0 &&
        referenceResolution.y > 0) {
        // The smaller ratio wins, so the whole reference area fits on the screen.
        float s = std::min(static_cast<float>(Screen::width()) / referenceResolution.x,
                           static_cast<float>(Screen::height()) / referenceResolution.y);
        // These canvases fill the screen already: the player's scale may only
        // shrink them, or their edges would be cut off.
        s *= std::min(UiScaleFactor(), 1.0f);
        return ValidScale(s) ? s : 1.0f;
    }
    float s = ComputeScaleFactor({static_cast<float>(Screen::width()), static_cast<float>(Screen::height())},
                                 referenceResolution, matchWidthOrHeight) *
              UiScaleFactor();
    return ValidScale(s) ? s : 1.0f;
}

void CanvasScaler::FromJson(const Json& j, const PrefabContext&) {
    std::string mode;
    // Any other text selects ScaleWithScreenSize; an absent member keeps the current mode.
    if (Read(j, "uiScaleMode", mode))
        uiScaleMode =
            mode == "ConstantPixelSize" ? ScaleMode::ConstantPixelSize : ScaleMode::ScaleWithScreenSize;
    Read(j, "referenceResolution", referenceResolution);
    Read(j, "matchWidthOrHeight", matchWidthOrHeight);
    Read(j, "scaleFactor", constantScaleFactor);
}

// ---------------------------------------------------------------- CanvasGroup

void CanvasGroup::FromJson(const Json& j, const PrefabContext&) {
    Read(j, "alpha", alpha);
    Read(j, "interactable", interactable);
    Read(j, "blocksRaycasts", blocksRaycasts);
    Read(j, "ignoreParentGroups", ignoreParentGroups);
}

GroupState ResolveCanvasGroups(const GameObject* obj) {
    GroupState s;
    for (const Transform* t = obj ? obj->transform : nullptr; t; t = t->parent()) {
        bool stop = false;
        for (auto* g : t->gameObject->GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            s.alpha *= Mathf::Clamp01(std::isfinite(g->alpha) ? g->alpha : 1.0f);
            s.interactable = s.interactable && g->interactable;
            s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
            // Stopping waits until every group on this object is counted; only the parents are
            // skipped.
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) break;
    }
    return s;
}

}  // namespace engine
