// Marks static geometry for the navmesh: an axis-aligned box in the object's
// local space (so it turns and scales with the transform). Walkable boxes give
// their top faces to the mesh; the others are obstacles carved out of it.
// A walkable box that follows the field gives, instead of its top face, the
// battlefield's surface over its footprint (flat without a field in use).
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
    bool followsField = false;  // read at the next navmesh build

    void OnEnable() override;
    void OnDisable() override;
    void FromJson(const Json& j, const PrefabContext& ctx);
};

}  // namespace engine
