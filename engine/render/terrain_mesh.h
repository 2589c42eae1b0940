// The drawn field: the height map as one triangle grid with a colour per
// point, ringed by a flat skirt out to where the fog has swallowed the ground.
// Drawn through the scene's mesh shaders with the per-instance inputs held
// constant (identity placement) and the colour given per vertex.
#pragma once

#include "engine/physics/terrain.h"
#include "engine/render/gl_api.h"

namespace engine {

class TerrainMesh {
public:
    ~TerrainMesh() { Release(); }
    // (Re)builds when the field changed since the last call; needs a GL context.
    void Update(const TerrainField* field);
    // Issues the draw with whichever program is bound.
    void Draw() const;
    bool ready() const { return indexCount_ > 0; }
    void Release();

private:
    GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
    GLsizei indexCount_ = 0;
    int version_ = -1;
};

}  // namespace engine
