// Recast build of the navmesh from NavSurface boxes and the battlefield's
// surface under the boxes that follow it. The world is cut into
// square tiles (one tile for a small field); each tile is rasterised, filtered,
// turned into polygons and added to one dtNavMesh.
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/nav/nav_internal.h"
#include "engine/nav/nav_surface.h"
#include "engine/physics/terrain.h"

namespace engine::nav_detail {

namespace {

// 32-bit polygon refs leave 22 bits for tile and polygon indexes together
// (the salt needs at least 10).
constexpr int kRefIndexBits = 22;
// With 12 bits for tiles, a tile still has 10 bits for polygons: at most 4096 tiles, and at least
// 1024 polygons in each.
constexpr int kMaxTileBits = 12;
// Detour's own limit per polygon is also 6; dtCreateNavMeshData refuses tiles built with more.
constexpr int kVertsPerPoly = 6;
// Over hills span tops round up to whole cells and the detail mesh lies a
// cell above the spans: finer cells, and the field's triangles sunk by about
// that much, keep the mesh (and the feet of the units on it) on the ground.
constexpr float kFieldCellHeight = 0.1f;
constexpr float kFieldSink = 1.3f;  // in cells

bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Smallest bit count whose power of two is at least n: 1 gives 0, 4 gives 2, 5 gives 3. It sizes
// the tile part of a polygon ref.
int BitsFor(int n) {
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    return bits;
}

// One overload for each Recast type, so a single deleter serves Owned and the early returns in
// BuildTile free whatever was allocated so far.
struct Deleter {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Deleter>;

// Compares x and z only, because a tile spans the full height of the build. Boxes that merely
// touch the edge count as overlapping.
bool Overlaps(const NavBox& b, const float* bmin, const float* bmax) {
    return b.bmin.x <= bmax[0] && b.bmax.x >= bmin[0] && b.bmin.z <= bmax[2] && b.bmax.z >= bmin[2];
}

// The twelve triangles of a box, wound so that each face's normal points out
// (Recast decides walkability from the normal; a mirrored transform would
// otherwise flip the top face downwards).
void AppendTriangles(const NavBox& b, std::vector<float>& verts, std::vector<int>& tris) {
    // The vertex list is shared by everything in the tile, so the box's indexes start after the
    // vertices already there.
    int base = static_cast<int>(verts.size() / 3);
    for (const Vector3& c : b.corners) {
        verts.push_back(c.x);
        verts.push_back(c.y);
        verts.push_back(c.z);
    }
    // Corner indexes are bit patterns (1 for +x, 2 for +y, 4 for +z, as MakeBox lays them out), so
    // 0 and 7 are opposite corners and their midpoint is the centre.
    Vector3 centre = (b.corners[0] + b.corners[7]) * 0.5f;
    for (int axis = 0; axis < 3; ++axis) {
        // u and v are the bits of the two axes that lie in the face. For axis 1 they are 4 and 1,
        // and the upper side has s = 2, which gives the corners 2, 6, 7, 3 in order round the top.
        int u = 1 << ((axis + 1) % 3), v = 1 << ((axis + 2) % 3);
        for (int side = 0; side < 2; ++side) {
            int s = side ? (1 << axis) : 0;
            int q[4] = {s, s | u, s | u | v, s | v};
            Vector3 faceCentre = (b.corners[q[0]] + b.corners[q[2]]) * 0.5f;
            // Splits the face into a fan from q[0]: first q0 q1 q2, then q0 q2 q3. The winding is
            // corrected for each triangle separately.
            for (int t = 0; t < 2; ++t) {
                int i0 = q[0], i1 = q[1 + t], i2 = q[2 + t];
                Vector3 n = Vector3::Cross(b.corners[i1] - b.corners[i0], b.corners[i2] - b.corners[i0]);
                if (Vector3::Dot(n, faceCentre - centre) < 0) std::swap(i1, i2);
                tris.push_back(base + i0);
                tris.push_back(base + i1);
                tris.push_back(base + i2);
            }
        }
    }
}

// The field's triangles over the cells that meet the rectangle lo..hi (x, z),
// split as the drawn mesh and the collider split them, wound upwards and sunk
// by `sink`. Slopes steeper than the agents climb, and ground under the water,
// are not walkable. Beyond the map's edge nothing is added.
void AppendField(rcContext& ctx, const HeightMap& m, const float* lo, const float* hi, float slope,
                 float sink, std::vector<float>& verts, std::vector<int>& tris,
                 std::vector<unsigned char>& areas) {
    if (lo[0] > m.x0() + m.sizeX || hi[0] < m.x0() || lo[1] > m.z0() + m.sizeZ || hi[1] < m.z0()) return;
    // Clamping puts a coordinate on or past the far edge into the last cell. The samples are cell
    // corners, so there is one cell fewer than samples along each side.
    auto cell = [](float v, float origin, float step, int cells) {
        return std::clamp(static_cast<int>(std::floor((v - origin) / step)), 0, cells - 1);
    };
    int i0 = cell(lo[0], m.x0(), m.stepX(), m.cols - 1), i1 = cell(hi[0], m.x0(), m.stepX(), m.cols - 1);
    int j0 = cell(lo[1], m.z0(), m.stepZ(), m.rows - 1), j1 = cell(hi[1], m.z0(), m.stepZ(), m.rows - 1);
    // span is the number of vertices in a row, one more than the cells: cells 3 to 5 need 4
    // vertices.
    int base = static_cast<int>(verts.size() / 3), span = i1 - i0 + 2;
    for (int j = j0; j <= j1 + 1; ++j)
        for (int i = i0; i <= i1 + 1; ++i) {
            verts.push_back(m.x0() + m.stepX() * static_cast<float>(i));
            // Heights are stored row by row along x, with j choosing the row along z.
            verts.push_back(m.heights[static_cast<size_t>(j) * static_cast<size_t>(m.cols) + i] - sink);
            verts.push_back(m.z0() + m.stepZ() * static_cast<float>(j));
        }
    size_t first = tris.size() / 3;
    auto at = [&](int i, int j) { return base + (j - j0) * span + (i - i0); };
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            // Both triangles share the diagonal from (i, j + 1) to (i + 1, j). The first edge runs
            // along +z and the second along +x, so the normal points to +y, as Recast needs for a
            // walkable face.
            const int t[6] = {at(i, j),     at(i, j + 1), at(i + 1, j),
                              at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)};
            tris.insert(tris.end(), t, t + 6);
        }
    int count = static_cast<int>(tris.size() / 3 - first);
    // rcMarkWalkableTriangles only writes to triangles that are flat enough and leaves the others
    // as they were, so the new entries must start out as not walkable. areas has to stay one entry
    // per triangle.
    areas.resize(tris.size() / 3, RC_NULL_AREA);
    // Indexes count from the start of verts, so the whole vertex array is passed, while tris and
    // areas are offset to cover just the triangles added here.
    rcMarkWalkableTriangles(&ctx, slope, verts.data(), static_cast<int>(verts.size() / 3),
                            tris.data() + first * 3, count, areas.data() + first);
    if (!m.hasWater) return;
    for (size_t k = first; k < tris.size() / 3; ++k) {
        float mean = 0;
        for (int c = 0; c < 3; ++c) mean += verts[static_cast<size_t>(tris[k * 3 + c]) * 3 + 1];
        // Adding sink back compares the true ground height with the water. True heights 1.0, 1.1
        // and 1.2 average 1.1, so water at 1.15 rules the triangle out even though one corner is
        // dry.
        if (mean / 3 + sink < m.waterLevel) areas[k] = RC_NULL_AREA;
    }
}

// Convex hull of the box's corners seen from above, for carving obstacles.
std::vector<float> Footprint(const NavBox& b) {
    std::vector<Vector2> pts;
    for (const Vector3& c : b.corners) pts.push_back({c.x, c.z});
    // The hull is built as two monotone chains, which need the points ordered by x and then by z
    // (held in y here).
    std::sort(pts.begin(), pts.end(),
              [](Vector2 a, Vector2 c) { return a.x < c.x || (a.x == c.x && a.y < c.y); });
    auto cross = [](Vector2 o, Vector2 a, Vector2 c) {
        return (a.x - o.x) * (c.y - o.y) - (a.y - o.y) * (c.x - o.x);
    };
    std::vector<Vector2> hull(pts.size() * 2);
    size_t k = 0;
    // First chain, from the lowest x to the highest. Popping on zero as well as on negative turns
    // drops collinear points and duplicates; an upright box projects its eight corners onto four
    // points, two on each.
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // Second chain, back to the start. t keeps the pops from eating into the first chain, whose
    // last point is shared.
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
        hull[k++] = pts[i - 1];
    }
    // The second chain ends on the starting point again, so that last copy is cut off.
    hull.resize(k > 0 ? k - 1 : 0);
    std::vector<float> out;
    for (Vector2 p : hull) {
        out.push_back(p.x);
        // The height is a filler: rcMarkConvexPolyArea takes its vertical range as separate
        // arguments.
        out.push_back(0);
        out.push_back(p.y);
    }
    return out;
}

// Input for one tile. boxes is borrowed and must outlive the job; tx, ty and the bounds in cfg are
// rewritten for each tile. The agent sizes are kept in world units because Detour wants them so,
// while cfg holds them in whole cells.
struct TileJob {
    const std::vector<NavBox>* boxes;
    rcConfig cfg;
    int tx, ty;
    float agentRadius, agentHeight, maxClimb;
};

// Builds one tile; returns the Detour tile data (owned by the caller) or null
// when the tile holds no walkable polygon.
unsigned char* BuildTile(rcContext& ctx, const TileJob& job, int& dataSize, int& polyCount,
                         std::string& error) {
    const rcConfig& cfg = job.cfg;
    dataSize = 0;
    polyCount = 0;
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<unsigned char> areas;
    std::vector<const NavBox*> obstacles;
    for (const NavBox& b : *job.boxes) {
        // The bounds include the border around the tile, so geometry just outside it is taken in
        // too.
        if (!Overlaps(b, cfg.bmin, cfg.bmax)) continue;
        if (b.field) {
            // Limits the field to the part of the box inside this tile. AppendField works in whole
            // cells, so its triangles may reach a little past this rectangle.
            float lo[2] = {std::max(b.bmin.x, cfg.bmin[0]), std::max(b.bmin.z, cfg.bmin[2])};
            float hi[2] = {std::min(b.bmax.x, cfg.bmax[0]), std::min(b.bmax.z, cfg.bmax[2])};
            AppendField(ctx, *b.field, lo, hi, cfg.walkableSlopeAngle, cfg.ch * kFieldSink, verts, tris,
                        areas);
            continue;
        }
        size_t first = tris.size() / 3;
        AppendTriangles(b, verts, tris);
        // Obstacle triangles keep this null area but are still rasterised, so they are solid and
        // take headroom from a floor beneath them.
        areas.resize(tris.size() / 3, RC_NULL_AREA);
        if (b.walkable) {
            rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(),
                                    static_cast<int>(verts.size() / 3), tris.data() + first * 3, 12,
                                    areas.data() + first);
        } else {
            obstacles.push_back(&b);
        }
    }
    // Returning null with error untouched means an empty tile, which BuildNavMesh skips; null with
    // error set aborts the whole build.
    if (tris.empty()) return nullptr;

    Owned<rcHeightfield> solid(rcAllocHeightfield());
    if (!solid ||
        !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
        error = "out of memory for the height field";
        return nullptr;
    }
    // The last argument lets merging spans whose tops differ by no more than the climb keep the
    // walkable mark. A low obstacle on a floor can thus come out walkable here, which is one
    // reason obstacles are carved again below.
    if (!rcRasterizeTriangles(&ctx, verts.data(), static_cast<int>(verts.size() / 3), tris.data(),
                              areas.data(), static_cast<int>(tris.size() / 3), *solid, cfg.walkableClimb)) {
        error = "rasterisation failed";
        return nullptr;
    }
    // No rcFilterLowHangingWalkableObstacles: it would turn low obstacle tops
    // into walkable floor.
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    // Both filters must run before the compact field is built, since that keeps only the spans
    // still marked walkable.
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    Owned<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) {
        error = "compact height field failed";
        return nullptr;
    }
    // The compact field holds all that the later steps use, so the larger structure is released
    // early.
    solid.reset();
    // Carve every obstacle from its floor to just above its top, so neither
    // the floor under it nor its own top stays walkable; erosion then keeps
    // agents a radius away from it.
    for (const NavBox* b : obstacles) {
        std::vector<float> poly = Footprint(*b);
        // Fewer than three points (nine floats) enclose no area to carve.
        if (poly.size() < 9) continue;
        // The extra cell at each end allows for span heights having been rounded to whole cells.
        rcMarkConvexPolyArea(&ctx, poly.data(), static_cast<int>(poly.size() / 3), b->bmin.y - cfg.ch,
                             b->bmax.y + cfg.ch, RC_NULL_AREA, *chf);
    }
    // Has to follow the carving: erosion shrinks the walkable area away from null cells, so an
    // obstacle carved later would get no margin.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) {
        error = "erosion failed";
        return nullptr;
    }
    // Regions are grown from the distance field, so it is built first. Cells within borderSize of
    // the edge go to border regions and yield no polygons.
    if (!rcBuildDistanceField(&ctx, *chf) ||
        !rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
        error = "region build failed";
        return nullptr;
    }
    Owned<rcContourSet> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) {
        error = "contour build failed";
        return nullptr;
    }
    if (cset->nconts == 0) return nullptr;
    Owned<rcPolyMesh> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) {
        error = "polygon build failed";
        return nullptr;
    }
    // Adds height detail on top of the coarse polygons by sampling the compact field, so heights
    // read from the mesh follow the ground more closely.
    Owned<rcPolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
    if (!dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh)) {
        error = "detail mesh build failed";
        return nullptr;
    }
    if (pmesh->npolys == 0) return nullptr;
    // Vertex indexes are 16 bits wide and 0xffff is reserved. Detour would refuse the tile as
    // well, but without saying why.
    if (pmesh->nverts >= 0xffff) {
        error = "too many vertices in one tile";
        return nullptr;
    }
    // Query filters select polygons by flag bits, so one left at 0 is passed over by a filter that
    // asks for kWalkFlag.
    for (int i = 0; i < pmesh->npolys; ++i)
        pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // World units here, unlike the cell counts in cfg.
    params.walkableHeight = job.agentHeight;
    params.walkableRadius = job.agentRadius;
    params.walkableClimb = job.maxClimb;
    params.tileX = job.tx;
    params.tileY = job.ty;
    params.tileLayer = 0;
    // Taken from the polygon mesh rather than from cfg, whose bounds still include the border;
    // Recast has already trimmed it off these.
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    // Allocated by Detour, so it must be released with dtFree or handed to a navmesh that frees
    // it.
    unsigned char* data = nullptr;
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) {
        error = "Detour tile data could not be made";
        return nullptr;
    }
    polyCount = pmesh->npolys;
    return data;
}

}  // namespace

// Turns a surface into a world-space box for BuildNavMesh. On false, why holds the reason and out
// may be half filled. Pass a fresh box: out.field is written only when a field applies.
bool MakeBox(const NavSurface& surface, NavBox& out, std::string& why) {
    Vector3 size = surface.size;
    if (!Finite(size) || !Finite(surface.center)) {
        why = "its size or centre is not a number";
        return false;
    }
    if (size.x <= 0 || size.y <= 0 || size.z <= 0) {
        why = "its size " + ToString(size) + " is not positive";
        return false;
    }
    Transform* t = surface.transform();
    if (!t) {
        why = "it has no transform";
        return false;
    }
    out.walkable = surface.walkable;
    out.bmin = Vector3(INFINITY, INFINITY, INFINITY);
    out.bmax = Vector3(-INFINITY, -INFINITY, -INFINITY);
    Vector3 half = size * 0.5f;
    // The bits of i choose the sign on each axis: i = 5 is +x, -y, +z. AppendTriangles depends on
    // this order. Corners are transformed one by one, so a rotated box keeps its shape while bmin
    // and bmax enclose it loosely.
    for (int i = 0; i < 8; ++i) {
        Vector3 local = surface.center +
                        Vector3(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z);
        Vector3 w = t->TransformPoint(local);
        if (!Finite(w)) {
            why = "its transform is not a number";
            return false;
        }
        out.corners[i] = w;
        out.bmin = Vector3(std::min(out.bmin.x, w.x), std::min(out.bmin.y, w.y), std::min(out.bmin.z, w.z));
        out.bmax = Vector3(std::max(out.bmax.x, w.x), std::max(out.bmax.y, w.y), std::max(out.bmax.z, w.z));
    }
    // A zero scale flattens the box to nothing.
    if (out.bmax.x - out.bmin.x <= 1e-6f || out.bmax.z - out.bmin.z <= 1e-6f ||
        out.bmax.y - out.bmin.y <= 1e-6f) {
        why = "its transform flattens it";
        return false;
    }
    // An obstacle, or a surface with no active field, stays a plain box even when followsField is
    // set.
    const TerrainField* field = surface.followsField && surface.walkable ? TerrainField::Active() : nullptr;
    if (field) {
        // Its height span becomes the field's, so the build's grid holds every hill.
        const HeightMap& m = field->map();
        auto [lo, hi] = std::minmax_element(m.heights.begin(), m.heights.end());
        // A pointer, not a copy: the map must stay alive and unchanged until BuildNavMesh has
        // finished.
        out.field = &m;
        // One unit is ample, as a build with a field uses cells of at most 0.1 and so sinks by at
        // most 0.13.
        out.bmin.y = *lo - 1;  // room for the sunk triangles
        out.bmax.y = *hi;
    }
    return true;
}

// Checks the settings, fits a grid round all the boxes, then builds the tiles one by one into a
// single navmesh. error must be empty on entry, because an empty tile is told from a failed one by
// whether error was set. out.mesh is filled in only on success.
bool BuildNavMesh(const std::vector<NavBox>& boxes, const NavBuildSettings& s, BuildOutput& out,
                  std::string& error) {
    out = {};
    auto positive = [](float v) { return std::isfinite(v) && v > 0; };
    if (!positive(s.cellSize) || !positive(s.cellHeight) || !positive(s.agentHeight) ||
        !std::isfinite(s.agentRadius) || s.agentRadius < 0 || !std::isfinite(s.maxClimb) || s.maxClimb < 0 ||
        !std::isfinite(s.maxSlope) || s.maxSlope <= 0 || s.maxSlope >= 90 || s.tileSize < 16) {
        error = "the build settings are out of range";
        return false;
    }
    Vector3 bmin(INFINITY, INFINITY, INFINITY), bmax(-INFINITY, -INFINITY, -INFINITY);
    float floorY = INFINITY;
    bool onField = false;
    for (const NavBox& b : boxes) {
        onField = onField || b.field;
        bmin = Vector3(std::min(bmin.x, b.bmin.x), std::min(bmin.y, b.bmin.y), std::min(bmin.z, b.bmin.z));
        bmax = Vector3(std::max(bmax.x, b.bmax.x), std::max(bmax.y, b.bmax.y), std::max(bmax.z, b.bmax.z));
        // Lowest walkable top. A field counts with its lowered bottom, since its surface has no
        // single height. With no walkable box this stays infinite and the build is refused below.
        if (b.walkable) floorY = std::min(floorY, b.field ? b.bmin.y : b.bmax.y);
    }
    if (!std::isfinite(floorY)) {
        error = "there is no walkable geometry";
        return false;
    }
    // Recast rounds span tops up to whole cells. Lining the cell grid up just
    // under the lowest walkable top keeps a flat field's mesh at its true
    // height instead of up to a cell above it.
    float ch = s.cellHeight, cs = s.cellSize;
    if (onField) ch = std::min(ch, kFieldCellHeight);
    // Whole cells needed below the floor, plus one so that the small upward shift cannot lift the
    // grid's bottom above the geometry. With a floor at 0, a bottom at -1 and cells of 0.25 this
    // is 5, the grid starts at -1.2475, and a line falls at 0.0025, just over the floor.
    float below = std::ceil((floorY - bmin.y) / ch) + 1;
    bmin.y = floorY - below * ch + ch * 0.01f;
    // Leaves room for an agent standing on the highest top.
    bmax.y += s.agentHeight + ch;

    // Refuse before the grid size overflows an int.
    constexpr float kMaxCells = 1e6f;
    if ((bmax.x - bmin.x) / cs > kMaxCells || (bmax.z - bmin.z) / cs > kMaxCells ||
        (bmax.y - bmin.y) / ch > kMaxCells) {
        error = "the geometry spans too far";
        return false;
    }
    int gw = 0, gh = 0;
    float fmin[3] = {bmin.x, bmin.y, bmin.z}, fmax[3] = {bmax.x, bmax.y, bmax.z};
    rcCalcGridSize(fmin, fmax, cs, &gw, &gh);
    // A field that fits in one tile gets a tile of its own longer side: 40 x 25 cells with a limit
    // of 64 gives one tile of 40. At 300 x 100 with a limit of 128 it is cut into 3 x 1.
    int tileSize = std::max(gw, gh) <= s.tileSize ? std::max(gw, gh) : s.tileSize;
    // Geometry thinner than half a cell can round to zero cells, and the divisions below need at
    // least 1. A zero side then gives zero tiles and is refused.
    tileSize = std::max(tileSize, 1);
    int tw = (gw + tileSize - 1) / tileSize, th = (gh + tileSize - 1) / tileSize;
    int tileBits = BitsFor(tw * th);
    if (tileBits > kMaxTileBits || tw * th <= 0) {
        error =
            "the walkable area is too large (" + std::to_string(gw) + " x " + std::to_string(gh) + " cells)";
        return false;
    }

    rcConfig cfg{};
    cfg.cs = cs;
    cfg.ch = ch;
    cfg.walkableSlopeAngle = s.maxSlope;
    // Height and radius round up and climb rounds down, so whole cells never credit the agent with
    // fitting or climbing more than it can. A radius of 0.5 with cells of 0.3 becomes 2 cells.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.maxClimb / ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cs));
    // Twelve world units expressed in cells, 48 for cells of 0.25.
    cfg.maxEdgeLen = static_cast<int>(12.0f / cs);
    cfg.maxSimplificationError = 1.3f;
    // Region areas are in cells: isolated ones under 64 are dropped, and ones under 400 are merged
    // into a neighbour where possible.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = kVertsPerPoly;
    cfg.detailSampleDist = cs * 6;
    cfg.detailSampleMaxError = ch;
    cfg.tileSize = tileSize;
    // Neighbouring tiles must see the same geometry near their shared edge, or erosion would treat
    // the edge as a wall and open a gap. A radius of 2 cells gives a border of 5, so a 128-cell
    // tile is built 138 wide. A single tile has no neighbour and needs none.
    cfg.borderSize = tw * th > 1 ? cfg.walkableRadius + 3 : 0;
    cfg.width = tileSize + cfg.borderSize * 2;
    cfg.height = tileSize + cfg.borderSize * 2;

    dtNavMeshParams navParams{};
    // The origin and tile size must match the bounds worked out in the loop below, since Detour
    // finds a tile from a position with them.
    rcVcopy(navParams.orig, fmin);
    navParams.tileWidth = tileSize * cs;
    navParams.tileHeight = tileSize * cs;
    navParams.maxTiles = 1 << tileBits;
    // Tiles and polygons share the index bits: 3 tiles take 2 bits, leaving 20 for the polygons of
    // each tile.
    navParams.maxPolys = 1 << (kRefIndexBits - tileBits);
    dtNavMesh* mesh = dtAllocNavMesh();
    if (!mesh || dtStatusFailed(mesh->init(&navParams))) {
        dtFreeNavMesh(mesh);
        error = "Detour could not set up the navmesh";
        return false;
    }

    // false turns off Recast's logging and timers.
    rcContext ctx(false);
    TileJob job{&boxes, cfg, 0, 0, s.agentRadius, s.agentHeight, s.maxClimb};
    for (int ty = 0; ty < th; ++ty) {
        for (int tx = 0; tx < tw; ++tx) {
            job.tx = tx;
            job.ty = ty;
            // Tiles share the same vertical range, so their height cells line up across the edges.
            float tmin[3] = {fmin[0] + tx * tileSize * cs, fmin[1], fmin[2] + ty * tileSize * cs};
            float tmax[3] = {tmin[0] + tileSize * cs, fmax[1], tmin[2] + tileSize * cs};
            float pad = cfg.borderSize * cs;
            job.cfg.bmin[0] = tmin[0] - pad;
            job.cfg.bmin[1] = tmin[1];
            job.cfg.bmin[2] = tmin[2] - pad;
            job.cfg.bmax[0] = tmax[0] + pad;
            job.cfg.bmax[1] = tmax[1];
            job.cfg.bmax[2] = tmax[2] + pad;
            int size = 0, polys = 0;
            unsigned char* data = BuildTile(ctx, job, size, polys, error);
            if (!data) {
                if (!error.empty()) {
                    dtFreeNavMesh(mesh);
                    return false;
                }
                continue;
            }
            if (polys > navParams.maxPolys ||
                dtStatusFailed(mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
                // The navmesh takes ownership of the data only when addTile succeeds, so on this
                // path it is still ours to free.
                dtFree(data);
                dtFreeNavMesh(mesh);
                error = "a tile has too many polygons";
                return false;
            }
            out.tiles += 1;
            out.polygons += polys;
        }
    }
    // Walkable boxes can still yield nothing, for example when they are too steep, under water or
    // narrower than the agent.
    if (out.polygons == 0) {
        dtFreeNavMesh(mesh);
        error = "no walkable polygon came out of the geometry";
        return false;
    }
    // From here the caller owns the mesh and must release it with dtFreeNavMesh.
    out.mesh = mesh;
    return true;
}

}  // namespace engine::nav_detail
