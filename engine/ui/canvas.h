// Screen-space overlay canvases, their scalers and canvas groups.
#pragma once

#include <vector>

#include "engine/core/json.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace engine {

class Canvas : public Behaviour {
public:
    Canvas();
    ~Canvas() override;
    int sortingOrder = 0;

    // The pixel scale of this canvas: from its CanvasScaler, else 1.
    float scaleFactor() const;
    // A canvas with no canvas above it draws its own subtree.
    bool isRootCanvas() const;
    // Every canvas that exists (alive), in creation order.
    static const std::vector<Canvas*>& All();

    void FromJson(const Json& j, const PrefabContext& ctx);
};

class CanvasScaler : public Behaviour {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1920.0f, 1080.0f};
    // 0 matches the width, 1 the height, in between a logarithmic blend.
    float matchWidthOrHeight = 0.5f;
    // Expand: the whole reference area fits on any screen shape (the smaller of
    // the two ratios), so nothing laid out inside it is cut off or overlaps.
    enum class ScreenMatchMode { MatchWidthOrHeight, Expand };
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    // Used as is in ConstantPixelSize mode.
    float constantScaleFactor = 1.0f;

    // Scale for the current Screen::width()/height.
    float scaleFactor() const;
    static float ComputeScaleFactor(Vector2 screen, Vector2 reference, float match);

    void FromJson(const Json& j, const PrefabContext& ctx);
};

class CanvasGroup : public Behaviour {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    void FromJson(const Json& j, const PrefabContext& ctx);
};

// What the groups above an object (itself included) allow. Disabled groups and
// groups on inactive objects do not count.
struct GroupState {
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};
GroupState ResolveCanvasGroups(const GameObject* obj);

}  // namespace engine
