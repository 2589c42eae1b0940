// Marks static geometry for the navmesh: an axis-aligned box in the object's
// local space (so it turns and scales with the transform). Walkable boxes give
// their top faces to the mesh; the others are obstacles carved out of it.
#pragma once

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace engine {

class NavSurface : public Behaviour {
public:
    Vector3 size = Vector3::one();
    Vector3 center;
    bool walkable = true;

    void OnEnable() override;
    void OnDisable() override;
    void FromJson(const Json& j, const PrefabContext& ctx);
};

}  // namespace engine
