/*
 * Turns a height map into one indexed triangle mesh with painted vertex colours and a flat
 * surround, and keeps it in GL buffers between frames. Update compares the field's version with
 * the one it last uploaded; when they differ it builds vertices and indices in memory, uploads
 * both, then records the index count and the version. Draw relies on that count and does nothing
 * while it is zero. The colours depend on position, ground colour and normal alone, so a rebuild
 * paints an unchanged point the same again.
 */
#include "engine/render/terrain_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace engine {

namespace {

struct Vertex {
    float px, py, pz, nx, ny, nz, r, g, b, a;
};

constexpr float kSkirt = 3000.0f;  // beyond any far plane the cameras use

// Smooth value noise in [0, 1] on a grid of `cell` metres.
float Noise(float x, float z, float cell, unsigned salt) {
    // A grid corner's value depends on its integer coordinates and the salt alone, so neighbouring
    // cells agree on the corners they share.
    auto hash = [salt](int i, int k) {
        uint32_t h =
            static_cast<uint32_t>(i) * 73856093u ^ static_cast<uint32_t>(k) * 19349663u ^ salt * 83492791u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return static_cast<float>(h & 0xffff) / 65535.0f;
    };
    float u = x / cell, v = z / cell;
    // Floor rather than truncation keeps the cells even across zero: x = -5.5 with cell 11 gives u
    // = -0.5, i = -1 and fu = 0.5.
    int i = static_cast<int>(std::floor(u)), k = static_cast<int>(std::floor(v));
    float fu = u - static_cast<float>(i), fv = v - static_cast<float>(k);
    // Eases the fraction so the slope is zero at the cell edges and no creases show: 0.25 becomes
    // 0.0625 * 2.5 = 0.156.
    fu = fu * fu * (3 - 2 * fu);
    fv = fv * fv * (3 - 2 * fv);
    float a = hash(i, k) + (hash(i + 1, k) - hash(i, k)) * fu;
    float b = hash(i, k + 1) + (hash(i + 1, k + 1) - hash(i, k + 1)) * fu;
    return a + (b - a) * fv;
}

// Patches of lighter, drier and darker, lusher grass, and bare earth where
// the ground is steep: painted into the vertices, so the meadow is no flat
// plane and no pixel pays for it.
Color Meadow(Color c, float x, float z, Vector3 normal) {
    float broad = Noise(x, z, 11.0f, 1) - 0.5f, fine = Noise(x, z, 3.5f, 2) - 0.5f;
    // broad and fine lie in [-0.5, 0.5], so the brightness stays within 0.88 to 1.12.
    float light = 1.0f + 0.16f * broad + 0.08f * fine;
    float dry = std::clamp(0.5f + broad, 0.0f, 1.0f) * 0.06f;
    Color out{c.r * light + dry, c.g * light + dry * 0.5f, c.b * light, c.a};
    // Earth begins to show below a normal.y of 0.97 and levels off at a half share near 0.887;
    // 0.92 gives 0.05 * 6 = 0.3.
    float steep = std::clamp((0.97f - normal.y) * 6.0f, 0.0f, 0.5f);
    const Color earth{0.45f, 0.38f, 0.27f, 1};
    return {out.r + (earth.r - out.r) * steep, out.g + (earth.g - out.g) * steep,
            out.b + (earth.b - out.b) * steep, c.a};
}

}  // namespace

void TerrainMesh::Release() {
    // The GL context must be current while any name is set. Zeroing the names makes a second call
    // harmless and lets the next Update with a field rebuild.
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
    vao_ = vbo_ = ibo_ = 0;
    indexCount_ = 0;
    version_ = -1;
}

void TerrainMesh::Update(const TerrainField* field) {
    if (!field) {
        indexCount_ = 0;
        return;
    }
    if (field->version() == version_ && vao_) {
        return;
    }
    const HeightMap& m = field->map();
    std::vector<Vertex> verts;
    std::vector<unsigned> idx;
    const Color grass{0.37f, 0.52f, 0.3f, 1};
    for (int j = 0; j < m.rows; ++j)
        for (int i = 0; i < m.cols; ++i) {
            float x = m.x0() + m.stepX() * static_cast<float>(i),
                  z = m.z0() + m.stepZ() * static_cast<float>(j);
            size_t k = static_cast<size_t>(j) * static_cast<size_t>(m.cols) + static_cast<size_t>(i);
            Vector3 n = m.NormalAt(x, z);
            Color c = Meadow(m.colors.empty() ? grass : m.colors[k], x, z, n);
            verts.push_back({x, m.heights[k], z, n.x, n.y, n.z, c.r, c.g, c.b, 1});
        }
    for (int j = 0; j + 1 < m.rows; ++j)
        for (int i = 0; i + 1 < m.cols; ++i) {
            // With 3 columns, the cell at i = 1, j = 1 has a = 4, b = 5, c = 7, d = 8 and gives
            // the triangles 4 5 7 and 5 8 7.
            unsigned a = static_cast<unsigned>(j * m.cols + i), b = a + 1;
            unsigned c = a + static_cast<unsigned>(m.cols), d = c + 1;
            // Split along the same diagonal that HeightAt interpolates over.
            idx.insert(idx.end(), {a, b, c, b, d, c});
        }
    // The skirt: four flat quads from the grid's border outwards.
    float x0 = m.x0(), x1 = -m.x0(), z0 = m.z0(), z1 = -m.z0();
    // The corners go round in the same direction as the grid's triangles, so skirt and field face
    // the same way. The far edges x1 and z1 are mirrored from x0 and z0, which relies on a map
    // centred on the origin.
    auto quad = [&](float ax, float az, float bx, float bz, float cx, float cz, float dx, float dz) {
        unsigned base = static_cast<unsigned>(verts.size());
        for (auto [x, z] : {std::pair{ax, az}, {bx, bz}, {cx, cz}, {dx, dz}})
            verts.push_back({x, 0, z, 0, 1, 0, grass.r, grass.g, grass.b, 1});
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    quad(-kSkirt, -kSkirt, kSkirt, -kSkirt, kSkirt, z0, -kSkirt, z0);
    quad(-kSkirt, z1, kSkirt, z1, kSkirt, kSkirt, -kSkirt, kSkirt);
    quad(-kSkirt, z0, x0, z0, x0, z1, -kSkirt, z1);
    quad(x1, z0, kSkirt, z0, kSkirt, z1, x1, z1);

    if (!vao_) {
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        glGenBuffers(1, &ibo_);
    }
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(Vertex)), verts.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(3 * sizeof(float)));
    // The instance colour input, fed per vertex here.
    glEnableVertexAttribArray(6);
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(6 * sizeof(float)));
    for (GLuint loc : {2u, 3u, 4u, 5u, 7u}) glDisableVertexAttribArray(loc);
    // The vertex array remembers its index buffer, so this binding has to happen while vao_ is
    // bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(unsigned)), idx.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
    indexCount_ = static_cast<GLsizei>(idx.size());
    version_ = field->version();
}

void TerrainMesh::Draw() const {
    if (!indexCount_) return;
    // The constant attribute values belong to the context, not to the vertex array, so they are
    // set again for each draw.
    glBindVertexArray(vao_);
    // Identity placement and lit, for the inputs that are per instance elsewhere.
    glVertexAttrib4f(2, 1, 0, 0, 0);
    glVertexAttrib4f(3, 0, 1, 0, 0);
    glVertexAttrib4f(4, 0, 0, 1, 0);
    glVertexAttrib4f(5, 0, 0, 0, 1);
    glVertexAttrib4f(7, 0, 0, 0, 0);
    glVertexAttrib4f(8, 0, 0, 0, 0);  // no paint over the vertex colour
    glDrawElements(GL_TRIANGLES, indexCount_, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

}  // namespace engine
