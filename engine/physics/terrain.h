// The shape of a battlefield: a grid of heights over a rectangle centred on
// the origin, with a colour per grid point and optional water, read from a
// data asset. A world built on the level plane is laid onto this surface by
// the drawing, which lifts each thing by the height under it; a world that
// stands on the surface itself (its colliders, navmesh and positions follow
// the heights) says so with `worldOnSurface` and is drawn where it is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

struct HeightMap {
    int cols = 0, rows = 0;      // grid points along x and z
    float sizeX = 0, sizeZ = 0;  // metres the grid spans
    std::vector<float> heights;  // rows * cols, row by row from -z to +z
    std::vector<Color> colors;   // one per grid point, or empty
    bool hasWater = false;
    float waterLevel = 0;
    Color waterColor{0.25f, 0.45f, 0.6f, 0.7f};
    struct Prop {
        float x, z, scale;
    };
    std::vector<Prop> rocks, trees;

    bool empty() const { return cols < 2 || rows < 2; }
    // Height at a point; 0 outside the grid and for an empty map.
    float HeightAt(float x, float z) const;
    Vector3 NormalAt(float x, float z) const;
    float x0() const { return -sizeX * 0.5f; }
    float z0() const { return -sizeZ * 0.5f; }
    float stepX() const { return sizeX / static_cast<float>(cols - 1); }
    float stepZ() const { return sizeZ / static_cast<float>(rows - 1); }
};

// Reads a height map asset. False, with the reason in `why`, for a document
// that is not one: missing or non-numeric heights, a count that does not
// match cols x rows, sizes out of range. Props and colours that are malformed
// are dropped without failing the map.
bool ParseHeightMap(const Json& doc, HeightMap* out, std::string* why);

// The field of the scene: at most one is in use, the first enabled one.
class TerrainField : public Behaviour {
public:
    TerrainField();
    ~TerrainField() override;

    // Loads asset `path` ("Fields/Hills"). A missing or malformed asset logs
    // one line and leaves the field flat; returns whether the map loaded.
    bool Load(const std::string& path);
    void Set(HeightMap map);
    // Set by a world that already stands on the surface: nothing is lifted.
    bool worldOnSurface = false;
    const HeightMap& map() const { return map_; }
    // Bumped on every change, so drawing can rebuild its mesh.
    int version() const { return version_; }

    // The field in use, or null (a flat world).
    static const TerrainField* Active();
    // Height of the field in use at a point; 0 without one.
    static float GroundAt(float x, float z);

private:
    HeightMap map_;
    int version_ = 0;
};

}  // namespace engine
