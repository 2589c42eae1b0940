// The scene is drawn with back faces culled: every shape must wind each
// triangle so that the cross of its edges points along its normals (out of a
// closed shape), or that face vanishes while the inside of the far one shows.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/meshes.h"

namespace engine {
namespace {

Vector3 At(const MeshData& m, unsigned short i) {
    return {m.vertices[i].px, m.vertices[i].py, m.vertices[i].pz};
}
Vector3 NormalAt(const MeshData& m, unsigned short i) {
    return {m.vertices[i].nx, m.vertices[i].ny, m.vertices[i].nz};
}

// Counts triangles whose winding faces away from their vertex normals.
int InwardTriangles(const MeshData& m) {
    int inward = 0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        unsigned short a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
        Vector3 face = Vector3::Cross(At(m, b) - At(m, a), At(m, c) - At(m, a));
        if (face.sqrMagnitude() < 1e-12f) continue;  // a cone's tip
        Vector3 n = NormalAt(m, a) + NormalAt(m, b) + NormalAt(m, c);
        if (Vector3::Dot(face, n) <= 0) ++inward;
    }
    return inward;
}

TEST(MeshWinding, EveryShapeFacesOutwardAtFullAndLowDetail) {
    const struct {
        Primitive shape;
        const char* name;
    } shapes[] = {{Primitive::Cube, "cube"},         {Primitive::Sphere, "sphere"},
                  {Primitive::Cylinder, "cylinder"}, {Primitive::Cone, "cone"},
                  {Primitive::Capsule, "capsule"},   {Primitive::Plane, "plane"},
                  {Primitive::Disc, "disc"}};
    for (const auto& s : shapes) {
        MeshData full = BuildPrimitive(s.shape), low = BuildLowPrimitive(s.shape);
        ASSERT_FALSE(full.indices.empty()) << s.name;
        EXPECT_EQ(InwardTriangles(full), 0) << s.name << " of " << full.indices.size() / 3 << " triangles";
        EXPECT_EQ(InwardTriangles(low), 0)
            << s.name << " (low) of " << low.indices.size() / 3 << " triangles";
    }
}

}  // namespace
}  // namespace engine
