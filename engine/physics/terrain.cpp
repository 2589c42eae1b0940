/*
 * Turns a JSON height map into a checked grid, samples its height and slope, and tracks the
 * terrain fields of each engine context. Load parses an asset and hands the result to Set, which
 * also gives it a fresh version. Active picks the first usable field in creation order, and
 * GroundAt samples that one. Users that cache something built from a map, such as the ragdoll
 * ground, compare versions to know when to rebuild.
 */
#include "engine/physics/terrain.h"

#include <algorithm>
#include <cmath>

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace engine {

namespace {

// The fields of one engine context.
struct TerrainState {
    std::vector<TerrainField*> all;  // in creation order
    // Counts from 1, so 0 stays the mark of a field that was never Set.
    int versions = 0;                // the last version handed out
};

TerrainState& S() {
    return Context::Current().Part<TerrainState>();
}

std::vector<TerrainField*>& Fields() {
    return S().all;
}

int NextVersion() {
    return ++S().versions;
}

// Extra entries beyond `n` are ignored. On failure `out` may be partly written, so callers must
// discard it.
bool ReadNumbers(const Json& a, size_t n, float* out) {
    if (!a.is_array() || a.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (!a[i].is_number()) return false;
        out[i] = a[i].get<float>();
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

// Skips a bad entry and keeps the rest. It checks against the map's size, which must be filled in
// beforehand.
std::vector<HeightMap::Prop> ReadProps(const Json& doc, const char* key, const HeightMap& m) {
    std::vector<HeightMap::Prop> out;
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_array()) return out;
    for (const Json& p : *it) {
        float v[3];
        if (!ReadNumbers(p, 3, v) || std::fabs(v[0]) > m.sizeX || std::fabs(v[1]) > m.sizeZ || v[2] <= 0 ||
            v[2] > 20)
            continue;
        out.push_back({v[0], v[1], v[2]});
    }
    return out;
}

}  // namespace

float HeightMap::HeightAt(float x, float z) const {
    if (empty() || !std::isfinite(x) || !std::isfinite(z)) return 0;
    float fx = (x - x0()) / stepX(), fz = (z - z0()) / stepZ();
    if (fx < 0 || fz < 0 || fx > static_cast<float>(cols - 1) || fz > static_cast<float>(rows - 1)) return 0;
    // A point on the far edge would start a cell that does not exist. With 5 columns, fx = 4 is
    // clamped to cell 3 with u = 1, which reads the last column.
    int i = std::min(static_cast<int>(fx), cols - 2), j = std::min(static_cast<int>(fz), rows - 2);
    float u = fx - static_cast<float>(i), v = fz - static_cast<float>(j);
    auto at = [&](int a, int b) { return heights[static_cast<size_t>(b) * static_cast<size_t>(cols) + a]; };
    // The two triangles of the cell, split as the drawn mesh splits them.
    if (u + v <= 1) return at(i, j) + (at(i + 1, j) - at(i, j)) * u + (at(i, j + 1) - at(i, j)) * v;
    // The far triangle is measured back from its own corner. With corners 0, 2 (next in x), 4
    // (next in z) and 10 (far), u = v = 0.75 gives 10 - 1.5 - 2 = 6.5. Along u + v = 1 both
    // formulas agree, so there is no seam.
    return at(i + 1, j + 1) + (at(i, j + 1) - at(i + 1, j + 1)) * (1 - u) +
           (at(i + 1, j) - at(i + 1, j + 1)) * (1 - v);
}

Vector3 HeightMap::NormalAt(float x, float z) const {
    if (empty()) return Vector3::up();
    // Samples half a step to each side, using the smaller step. Where the ground rises 1 per unit
    // of x, hx equals 2e and the normal leans back at 45 degrees, towards -x.
    float e = std::min(stepX(), stepZ()) * 0.5f;
    float hx = HeightAt(x + e, z) - HeightAt(x - e, z), hz = HeightAt(x, z + e) - HeightAt(x, z - e);
    return Vector3{-hx, 2 * e, -hz}.normalized();
}

// Fills a local map and moves it to `out` only at the end, so a failed parse leaves `out`
// untouched. `why` may be null.
bool ParseHeightMap(const Json& doc, HeightMap* out, std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    if (!doc.is_object()) return fail("it is not an object");
    HeightMap m;
    if (!Read(doc, "cols", m.cols) || !Read(doc, "rows", m.rows))
        return fail("\"cols\" or \"rows\" is missing");
    // Two points per side are the least that form a cell, and the step sizes divide by the count
    // less one.
    if (m.cols < 2 || m.rows < 2 || m.cols > 1025 || m.rows > 1025)
        return fail("its grid of " + std::to_string(m.cols) + " x " + std::to_string(m.rows) +
                    " is out of range");
    float size[2];
    auto sit = doc.find("size");
    if (sit == doc.end() || !ReadNumbers(*sit, 2, size) || size[0] < 1 || size[1] < 1 || size[0] > 10000 ||
        size[1] > 10000)
        return fail("its \"size\" is missing or out of range");
    m.sizeX = size[0];
    m.sizeZ = size[1];
    auto hit = doc.find("heights");
    if (hit == doc.end() || !hit->is_array()) return fail("\"heights\" is missing");
    size_t n = static_cast<size_t>(m.cols) * static_cast<size_t>(m.rows);
    if (hit->size() != n)
        return fail("it has " + std::to_string(hit->size()) + " heights for a grid of " + std::to_string(n));
    // ReadNumbers writes straight into this buffer, so it needs its full size first.
    m.heights.resize(n);
    if (!ReadNumbers(*hit, n, m.heights.data())) return fail("a height is not a number");
    for (float h : m.heights)
        if (std::fabs(h) > 500) return fail("a height is out of range");
    if (auto cit = doc.find("colors"); cit != doc.end() && cit->is_array() && cit->size() == n) {
        m.colors.reserve(n);
        for (const Json& c : *cit) {
            float v[3];
            if (!ReadNumbers(c, 3, v)) {
                // One bad colour drops them all, keeping the rule that there is one per grid point
                // or none.
                m.colors.clear();
                break;
            }
            m.colors.push_back({v[0], v[1], v[2], 1});
        }
    }
    if (auto wit = doc.find("water"); wit != doc.end() && wit->is_object()) {
        float level;
        if (Read(*wit, "level", level) && std::isfinite(level) && std::fabs(level) < 500) {
            m.hasWater = true;
            m.waterLevel = level;
            Read(*wit, "color", m.waterColor);
        }
    }
    // Comes after the size has been read, because ReadProps checks positions against it.
    m.rocks = ReadProps(doc, "rocks", m);
    m.trees = ReadProps(doc, "trees", m);
    *out = std::move(m);
    return true;
}

TerrainField::TerrainField() {
    Fields().push_back(this);
}

TerrainField::~TerrainField() {
    std::erase(Fields(), this);
}

// A failure replaces any earlier map with an empty one, which Active skips, so another field can
// take over.
bool TerrainField::Load(const std::string& path) {
    const Json* doc = Resources::TryLoadJson(path);
    std::string why = "the asset is missing or not JSON";
    HeightMap m;
    if (!doc || !ParseHeightMap(*doc, &m, &why)) {
        Debug::LogWarning("Terrain: height map \"" + path + "\" is unusable (" + why +
                          "); the field is flat");
        Set({});
        return false;
    }
    Set(std::move(m));
    return true;
}

void TerrainField::Set(HeightMap map) {
    map_ = std::move(map);
    // The counter is shared by all fields of the context, so switching from one field to another
    // also shows as a new version.
    version_ = NextVersion();
}

// Searches the list on each call, so a field that is disabled or emptied drops out at once.
const TerrainField* TerrainField::Active() {
    for (TerrainField* f : Fields())
        if (f->alive() && f->enabled() && f->gameObject && f->gameObject->activeInHierarchy() &&
            !f->map_.empty())
            return f;
    return nullptr;
}

float TerrainField::GroundAt(float x, float z) {
    const TerrainField* f = Active();
    return f ? f->map_.HeightAt(x, z) : 0.0f;
}

}  // namespace engine
