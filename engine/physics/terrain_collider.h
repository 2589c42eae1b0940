// The battlefield's surface as a static collider: rays, projectiles and
// falling bodies meet the ground where it is drawn, not the level plane.
#pragma once

#include <vector>

#include "engine/physics/physics.h"
#include "engine/physics/terrain.h"

namespace engine {

class TerrainCollider : public Collider {
public:
    // Takes a copy of the map's heights; the grid is centred on the object's
    // origin as the field is. An empty map leaves the collider out of the world.
    void SetField(const HeightMap& map);
    const HeightMap& field() const { return map_; }

protected:
    ShapeKey ComputeKey(Vector3 absScale, bool& ok) const override;
    Vector3 LocalHalfExtents(Vector3 absScale) const override;
    btCollisionShape* CreateShape(const ShapeKey& key) const override;

private:
    HeightMap map_;
    float minHeight_ = 0, maxHeight_ = 0;
    int version_ = 0;  // a new map gives a new shape
};

}  // namespace engine
