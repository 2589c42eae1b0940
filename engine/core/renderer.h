// What the frontend draws. Headless runs keep these as plain data: game code
// swaps materials and reads renderers, the desktop renderer turns them into
// pixels.
#pragma once

#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace engine {

struct Material {
    std::string name;  // empty: no material
    Color color = Color::white();
    bool operator==(const Material& o) const = default;
    static Material FromJson(const Json& j);
};

// A drawn part of an object. `mesh` names a primitive shape ("cube", "sphere",
// "capsule", "cylinder", "cone", "plane", ...) or a part model the game
// registered with the renderer; `size` is its extent in local units.
class Renderer : public Behaviour {
public:
    std::string mesh = "cube";
    Vector3 size = Vector3::one();
    Vector3 offset;  // local offset of the shape from the object's origin
    Material material;
    bool castShadows = true;
    void FromJson(const Json& j, const PrefabContext& ctx);
};

class MeshRenderer : public Renderer {};
// Parts that deform with the animation (bodies). Drawn like a mesh renderer;
// kept as its own type because game code collects the two kinds separately.
class SkinnedMeshRenderer : public Renderer {};

class LineRenderer : public Behaviour {
public:
    std::vector<Vector3> positions{Vector3::zero(), Vector3::zero()};
    float startWidth = 0.05f, endWidth = 0.05f;
    Color startColor = Color::white(), endColor = Color::white();
    bool useWorldSpace = true;

    int positionCount() const { return static_cast<int>(positions.size()); }
    void SetPositionCount(int n) { positions.resize(n < 0 ? 0 : static_cast<size_t>(n)); }
    void SetPosition(int i, Vector3 p) {
        if (i >= 0 && i < positionCount()) positions[static_cast<size_t>(i)] = p;
    }
    Vector3 GetPosition(int i) const {
        return i >= 0 && i < positionCount() ? positions[static_cast<size_t>(i)] : Vector3::zero();
    }
    void FromJson(const Json& j, const PrefabContext& ctx);
};

// A colour-grading pass on a camera, switched on and off as a component.
class PostProcessVolume : public Behaviour {
public:
    float saturation = 1.15f, contrast = 1.1f;
    Color tint = {1.0f, 0.97f, 0.92f, 1.0f};
};

void RegisterRendererComponents();

}  // namespace engine
