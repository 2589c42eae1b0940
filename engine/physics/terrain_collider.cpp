#include "engine/physics/terrain_collider.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>

#include "engine/core/context.h"

namespace engine {

namespace {

// Bullet reads the heights in place: the shape keeps its own copy, so a new
// map on the collider can never leave an old shape pointing at freed memory.
struct HeightStore {
    std::vector<float> heights;
};

class FieldShape : private HeightStore, public btHeightfieldTerrainShape {
public:
    FieldShape(const HeightMap& m, float minH, float maxH)
        : HeightStore{m.heights},
          btHeightfieldTerrainShape(m.cols, m.rows, heights.data(), minH, maxH, 1, false) {}
};

struct TerrainColliderState {
    int versions = 0;  // the last version handed out in this context
};

int NextVersion() {
    return ++Context::Current().Part<TerrainColliderState>().versions;
}

}  // namespace

void TerrainCollider::SetField(const HeightMap& map) {
    map_ = map;
    map_.colors.clear();  // the collider needs the shape only
    minHeight_ = maxHeight_ = 0;
    if (!map_.empty()) {
        auto [lo, hi] = std::minmax_element(map_.heights.begin(), map_.heights.end());
        // A perfectly flat map still needs a height range for Bullet's bounds.
        minHeight_ = *lo - 0.01f;
        maxHeight_ = *hi + 0.01f;
    }
    // Bullet centres the grid on the middle of its height range.
    version_ = NextVersion();
    SetCenter({0, (minHeight_ + maxHeight_) * 0.5f, 0});
    MarkChanged();  // a new map with the same centre still needs a new shape
}

Collider::ShapeKey TerrainCollider::ComputeKey(Vector3 s, bool& ok) const {
    ok = !map_.empty() && s.x > 1e-4f && s.z > 1e-4f && std::fabs(s.y - 1) < 1e-4f;
    return {4, static_cast<float>(version_), s.x, s.z, 0};
}

Vector3 TerrainCollider::LocalHalfExtents(Vector3 s) const {
    return {map_.sizeX * 0.5f * s.x, (maxHeight_ - minHeight_) * 0.5f, map_.sizeZ * 0.5f * s.z};
}

btCollisionShape* TerrainCollider::CreateShape(const ShapeKey& key) const {
    auto* shape = new FieldShape(map_, minHeight_, maxHeight_);
    shape->setLocalScaling({map_.stepX() * key.b, 1, map_.stepZ() * key.c});
    return shape;
}

}  // namespace engine
