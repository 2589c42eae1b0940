#include "engine/render/meshes.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/render/model_data.h"

namespace engine {

namespace {

void AddVertex(MeshData& m, Vector3 p, Vector3 n) {
    m.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z});
}
unsigned short Base(const MeshData& m) {
    return static_cast<unsigned short>(m.vertices.size());
}

void AddQuad(MeshData& m, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 n) {
    unsigned short i = Base(m);
    AddVertex(m, a, n);
    AddVertex(m, b, n);
    AddVertex(m, c, n);
    AddVertex(m, d, n);
    m.indices.insert(m.indices.end(),
                     {i, static_cast<unsigned short>(i + 1), static_cast<unsigned short>(i + 2), i,
                      static_cast<unsigned short>(i + 2), static_cast<unsigned short>(i + 3)});
}

MeshData Cube() {
    MeshData m;
    const float h = 0.5f;
    AddQuad(m, {h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});
    AddQuad(m, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0});
    AddQuad(m, {-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});
    AddQuad(m, {-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0});
    AddQuad(m, {h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1});
    AddQuad(m, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});
    return m;
}

// Latitude/longitude sphere; `squashY` < 1 with `shiftY` builds capsule caps.
void AddSphereBand(MeshData& m, int rings, int segments, float latFrom, float latTo, float radius,
                   float yScale, float yShift) {
    unsigned short start = Base(m);
    for (int r = 0; r <= rings; ++r) {
        float lat = latFrom + (latTo - latFrom) * static_cast<float>(r) / rings;
        for (int s = 0; s <= segments; ++s) {
            float lon = 2.0f * Mathf::PI * static_cast<float>(s) / segments;
            Vector3 n{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
            AddVertex(m, {n.x * radius, n.y * radius * yScale + yShift, n.z * radius}, n);
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            auto a = static_cast<unsigned short>(start + r * (segments + 1) + s);
            auto b = static_cast<unsigned short>(a + segments + 1);
            m.indices.insert(m.indices.end(),
                             {a, b, static_cast<unsigned short>(a + 1), static_cast<unsigned short>(a + 1), b,
                              static_cast<unsigned short>(b + 1)});
        }
}

MeshData Sphere() {
    MeshData m;
    AddSphereBand(m, 6, 10, -Mathf::PI / 2, Mathf::PI / 2, 0.5f, 1.0f, 0.0f);
    return m;
}

void AddDisc(MeshData& m, int segments, float y, float radius, float normalY) {
    unsigned short centre = Base(m);
    AddVertex(m, {0, y, 0}, {0, normalY, 0});
    for (int s = 0; s <= segments; ++s) {
        float a = 2.0f * Mathf::PI * static_cast<float>(s) / segments;
        AddVertex(m, {std::cos(a) * radius, y, std::sin(a) * radius}, {0, normalY, 0});
    }
    for (int s = 0; s < segments; ++s)
        m.indices.insert(m.indices.end(), {centre, static_cast<unsigned short>(centre + 1 + s),
                                           static_cast<unsigned short>(centre + 2 + s)});
}

// A side wall between two radii (cylinder when equal, cone when the top is 0).
void AddWall(MeshData& m, int segments, float y0, float r0, float y1, float r1) {
    unsigned short start = Base(m);
    float slope = (r0 - r1) / (y1 - y0);
    for (int s = 0; s <= segments; ++s) {
        float a = 2.0f * Mathf::PI * static_cast<float>(s) / segments;
        Vector3 n = Vector3{std::cos(a), slope, std::sin(a)}.normalized();
        AddVertex(m, {std::cos(a) * r0, y0, std::sin(a) * r0}, n);
        AddVertex(m, {std::cos(a) * r1, y1, std::sin(a) * r1}, n);
    }
    for (int s = 0; s < segments; ++s) {
        auto a = static_cast<unsigned short>(start + s * 2);
        m.indices.insert(m.indices.end(),
                         {a, static_cast<unsigned short>(a + 1), static_cast<unsigned short>(a + 2),
                          static_cast<unsigned short>(a + 1), static_cast<unsigned short>(a + 3),
                          static_cast<unsigned short>(a + 2)});
    }
}

MeshData Cylinder() {
    MeshData m;
    AddWall(m, 10, -0.5f, 0.5f, 0.5f, 0.5f);
    AddDisc(m, 10, 0.5f, 0.5f, 1);
    AddDisc(m, 10, -0.5f, 0.5f, -1);
    return m;
}

MeshData Cone() {
    MeshData m;
    AddWall(m, 10, -0.5f, 0.5f, 0.5f, 0.0f);
    AddDisc(m, 10, -0.5f, 0.5f, -1);
    return m;
}

MeshData Capsule() {
    MeshData m;
    AddWall(m, 10, -0.25f, 0.5f, 0.25f, 0.5f);
    AddSphereBand(m, 3, 10, 0, Mathf::PI / 2, 0.5f, 0.5f, 0.25f);
    AddSphereBand(m, 3, 10, -Mathf::PI / 2, 0, 0.5f, 0.5f, -0.25f);
    return m;
}

MeshData Plane() {
    MeshData m;
    AddQuad(m, {-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {0, 1, 0});
    return m;
}

MeshData Disc() {
    MeshData m;
    AddDisc(m, 20, 0, 0.5f, 1);
    return m;
}

// ---- part models -----------------------------------------------------------

const Color kSkin{0.93f, 0.76f, 0.6f, 1};
const Color kWood{0.45f, 0.3f, 0.16f, 1};
const Color kSteel{0.78f, 0.8f, 0.84f, 1};
const Color kDark{0.16f, 0.16f, 0.18f, 1};
const Color kStone{0.62f, 0.6f, 0.58f, 1};
const Color kHorse{0.48f, 0.32f, 0.2f, 1};

struct Builder {
    PartModel model;
    Builder& Add(Primitive shape, Vector3 centre, Vector3 size, Paint paint = Paint::Material,
                 Color color = Color::white(), PartRole role = PartRole::Static, Vector3 pivot = {},
                 Vector3 euler = {}) {
        PartPiece p;
        p.shape = shape;
        p.local = Mat4::TRS(centre, Quaternion::Euler(euler), size);
        p.paint = paint;
        p.color = color;
        p.role = role;
        p.pivot = pivot;
        model.pieces.push_back(p);
        return *this;
    }
};

struct HumanShape {
    float torsoWidth = 0.42f, limb = 0.14f, head = 0.2f;
    Color skin = kSkin;
};

// Legs, torso and arms; the head is a part of its own ("soldier.head").
PartModel Humanoid(const std::string& name, HumanShape s) {
    Builder b;
    b.model.name = name;
    float legX = s.torsoWidth * 0.28f, armX = s.torsoWidth * 0.5f + s.limb * 0.5f + 0.01f;
    b.Add(Primitive::Cube, {-legX, -0.25f, 0}, {s.limb + 0.04f, 0.5f, s.limb + 0.06f}, Paint::Mix, kDark,
          PartRole::LegLeft, {-legX, 0.0f, 0});
    b.Add(Primitive::Cube, {legX, -0.25f, 0}, {s.limb + 0.04f, 0.5f, s.limb + 0.06f}, Paint::Mix, kDark,
          PartRole::LegRight, {legX, 0.0f, 0});
    b.Add(Primitive::Cube, {0, 0.24f, 0}, {s.torsoWidth, 0.5f, s.torsoWidth * 0.6f});
    b.Add(Primitive::Cube, {0, 0.01f, 0}, {s.torsoWidth + 0.02f, 0.06f, s.torsoWidth * 0.64f}, Paint::Own,
          kWood);
    b.Add(Primitive::Cube, {-armX, 0.22f, 0}, {s.limb, 0.5f, s.limb}, Paint::Material, {}, PartRole::ArmLeft,
          {-armX, 0.45f, 0});
    b.Add(Primitive::Cube, {armX, 0.22f, 0}, {s.limb, 0.5f, s.limb}, Paint::Material, {}, PartRole::ArmRight,
          {armX, 0.45f, 0});
    return b.model;
}

std::map<std::string, PartModel> BuildModels() {
    std::map<std::string, PartModel> all;
    auto put = [&](PartModel m) { all[m.name] = std::move(m); };
    auto one = [&](const char* name, Primitive p) {
        Builder b;
        b.model.name = name;
        b.Add(p, {}, {1, 1, 1});
        put(b.model);
    };
    one("cube", Primitive::Cube);
    one("sphere", Primitive::Sphere);
    one("cylinder", Primitive::Cylinder);
    one("cone", Primitive::Cone);
    one("capsule", Primitive::Capsule);
    one("plane", Primitive::Plane);
    one("quad", Primitive::Plane);
    one("disc", Primitive::Disc);

    put(Humanoid("soldier.body", {0.5f, 0.2f, 0.2f, kSkin}));
    put(Humanoid("giant.body", {0.62f, 0.24f, 0.15f, {0.55f, 0.66f, 0.45f, 1}}));

    Builder b;
    b.model.name = "soldier.head";
    b.Add(Primitive::Sphere, {0, -0.05f, 0}, {0.8f, 0.85f, 0.8f}, Paint::Own, kSkin, PartRole::Head,
          {0, -0.5f, 0})
        .Add(Primitive::Sphere, {0, 0.12f, 0}, {0.9f, 0.55f, 0.9f}, Paint::Mix, kSteel, PartRole::Head,
             {0, -0.5f, 0})
        .Add(Primitive::Cube, {-0.15f, 0.0f, 0.38f}, {0.1f, 0.1f, 0.05f}, Paint::Own, kDark, PartRole::Head,
             {0, -0.5f, 0})
        .Add(Primitive::Cube, {0.15f, 0.0f, 0.38f}, {0.1f, 0.1f, 0.05f}, Paint::Own, kDark, PartRole::Head,
             {0, -0.5f, 0});
    put(b.model);

    b = {};
    b.model.name = "sword";
    b.Add(Primitive::Cube, {0, 0.1f, 0}, {0.08f, 0.8f, 0.03f}, Paint::Own, kSteel)
        .Add(Primitive::Cube, {0, -0.3f, 0}, {0.34f, 0.06f, 0.08f}, Paint::Mix, kSteel)
        .Add(Primitive::Cylinder, {0, -0.42f, 0}, {0.07f, 0.16f, 0.07f}, Paint::Own, kWood);
    put(b.model);

    b = {};
    b.model.name = "bow";
    float limbTilt = 27.8f;
    b.Add(Primitive::Cube, {0, 0, 0.15f}, {0.08f, 0.22f, 0.08f}, Paint::Own, kWood)
        .Add(Primitive::Cube, {0, 0.29f, 0.05f}, {0.06f, 0.44f, 0.06f}, Paint::Mix, kWood, PartRole::Static,
             {}, {-limbTilt, 0, 0})
        .Add(Primitive::Cube, {0, -0.29f, 0.05f}, {0.06f, 0.44f, 0.06f}, Paint::Mix, kWood, PartRole::Static,
             {}, {limbTilt, 0, 0})
        .Add(Primitive::Cube, {0, 0, -0.05f}, {0.015f, 0.96f, 0.015f}, Paint::Own, {0.95f, 0.93f, 0.85f, 1});
    put(b.model);

    b = {};
    b.model.name = "gun";
    b.Add(Primitive::Cube, {0, 0, -0.15f}, {0.12f, 0.16f, 0.5f}, Paint::Own, kWood)
        .Add(Primitive::Cylinder, {0, 0.04f, 0.22f}, {0.06f, 0.56f, 0.06f}, Paint::Own, kDark,
             PartRole::Static, {}, {90, 0, 0});
    put(b.model);

    b = {};
    b.model.name = "staff";
    b.Add(Primitive::Cylinder, {0, -0.05f, 0}, {0.06f, 0.9f, 0.06f}, Paint::Own, kWood)
        .Add(Primitive::Sphere, {0, 0.42f, 0}, {0.18f, 0.18f, 0.18f}, Paint::Mix, {0.6f, 0.9f, 1.0f, 1});
    put(b.model);

    b = {};
    b.model.name = "spear";
    b.Add(Primitive::Cylinder, {0, -0.05f, 0}, {0.05f, 0.9f, 0.05f}, Paint::Own, kWood)
        .Add(Primitive::Cone, {0, 0.45f, 0}, {0.1f, 0.12f, 0.1f}, Paint::Own, kSteel);
    put(b.model);

    b = {};
    b.model.name = "axe";
    b.Add(Primitive::Cylinder, {0, 0, 0}, {0.06f, 1.0f, 0.06f}, Paint::Own, kWood)
        .Add(Primitive::Cube, {0, 0.35f, 0.12f}, {0.04f, 0.26f, 0.24f}, Paint::Own, kSteel);
    put(b.model);

    b = {};
    b.model.name = "club";
    b.Add(Primitive::Cylinder, {0, -0.1f, 0}, {0.1f, 0.8f, 0.1f}, Paint::Own, kWood)
        .Add(Primitive::Capsule, {0, 0.3f, 0}, {0.26f, 0.4f, 0.26f}, Paint::Own, kWood);
    put(b.model);
    all["hammer"] = all["club"];
    all["hammer"].name = "hammer";

    b = {};
    b.model.name = "shield";
    b.Add(Primitive::Cylinder, {0, 0, 0}, {0.9f, 0.12f, 0.9f}, Paint::Material, {}, PartRole::Static, {},
          {90, 0, 0})
        .Add(Primitive::Sphere, {0, 0, 0.06f}, {0.25f, 0.25f, 0.15f}, Paint::Own, kSteel);
    put(b.model);

    b = {};
    b.model.name = "horse";
    b.Add(Primitive::Cube, {0, 0.1f, 0}, {0.34f, 0.32f, 0.8f}, Paint::Own, kHorse)
        .Add(Primitive::Cube, {-0.11f, -0.24f, 0.3f}, {0.1f, 0.46f, 0.1f}, Paint::Own, kHorse,
             PartRole::LegLeft, {-0.11f, -0.02f, 0.3f})
        .Add(Primitive::Cube, {0.11f, -0.24f, 0.3f}, {0.1f, 0.46f, 0.1f}, Paint::Own, kHorse,
             PartRole::LegRight, {0.11f, -0.02f, 0.3f})
        .Add(Primitive::Cube, {-0.11f, -0.24f, -0.3f}, {0.1f, 0.46f, 0.1f}, Paint::Own, kHorse,
             PartRole::LegRight, {-0.11f, -0.02f, -0.3f})
        .Add(Primitive::Cube, {0.11f, -0.24f, -0.3f}, {0.1f, 0.46f, 0.1f}, Paint::Own, kHorse,
             PartRole::LegLeft, {0.11f, -0.02f, -0.3f})
        .Add(Primitive::Cube, {0, 0.3f, 0.38f}, {0.14f, 0.36f, 0.16f}, Paint::Own, kHorse, PartRole::Static,
             {}, {30, 0, 0})
        .Add(Primitive::Cube, {0, 0.44f, 0.5f}, {0.14f, 0.13f, 0.28f}, Paint::Own, kHorse, PartRole::Head,
             {0, 0.4f, 0.42f})
        .Add(Primitive::Cube, {0, 0.16f, -0.46f}, {0.05f, 0.3f, 0.05f}, Paint::Own, kDark, PartRole::Tail,
             {0, 0.28f, -0.42f}, {-30, 0, 0})
        .Add(Primitive::Cube, {0, 0.28f, 0}, {0.37f, 0.05f, 0.32f}, Paint::Material);
    put(b.model);

    b = {};
    b.model.name = "tank.hull";
    b.Add(Primitive::Cube, {0, -0.05f, 0}, {0.78f, 0.4f, 1.0f})
        .Add(Primitive::Cube, {-0.42f, -0.28f, 0}, {0.2f, 0.32f, 1.06f}, Paint::Own, kDark)
        .Add(Primitive::Cube, {0.42f, -0.28f, 0}, {0.2f, 0.32f, 1.06f}, Paint::Own, kDark)
        .Add(Primitive::Cube, {0, 0.1f, 0.44f}, {0.7f, 0.1f, 0.2f}, Paint::Mix, kDark, PartRole::Static, {},
             {-20, 0, 0});
    put(b.model);

    b = {};
    b.model.name = "tank.turret";
    b.Add(Primitive::Cube, {0, -0.2f, -0.08f}, {0.62f, 0.32f, 0.62f})
        .Add(Primitive::Cylinder, {0, -0.02f, -0.1f}, {0.3f, 0.1f, 0.3f}, Paint::Mix, kDark);
    put(b.model);

    b = {};
    b.model.name = "tank.barrel";
    b.Add(Primitive::Cylinder, {0, 0, 0}, {1, 1, 1}, Paint::Own, kDark, PartRole::Static, {}, {90, 0, 0})
        .Add(Primitive::Cylinder, {0, 0, 0.45f}, {1.3f, 0.1f, 1.3f}, Paint::Own, kDark, PartRole::Static, {},
             {90, 0, 0});
    put(b.model);

    b = {};
    b.model.name = "catapult";
    b.Add(Primitive::Cube, {0, -0.2f, 0}, {0.7f, 0.15f, 0.9f}, Paint::Own, kWood)
        .Add(Primitive::Cube, {0, -0.05f, 0.05f}, {0.6f, 0.12f, 0.3f}, Paint::Material)
        .Add(Primitive::Cube, {0, 0.1f, -0.15f}, {0.08f, 0.08f, 0.75f}, Paint::Own, kWood, PartRole::Static,
             {}, {-40, 0, 0})
        .Add(Primitive::Cylinder, {0, 0.33f, -0.4f}, {0.2f, 0.08f, 0.2f}, Paint::Own, kDark);
    for (float x : {-0.4f, 0.4f})
        for (float z : {-0.32f, 0.32f})
            b.Add(Primitive::Cylinder, {x, -0.32f, z}, {0.36f, 0.08f, 0.36f}, Paint::Own, kDark,
                  PartRole::Static, {}, {0, 0, 90});
    put(b.model);

    b = {};
    b.model.name = "barrel";
    b.Add(Primitive::Cylinder, {0, 0, 0}, {1, 1, 1}, Paint::Own, {0.55f, 0.35f, 0.18f, 1})
        .Add(Primitive::Cylinder, {0, 0.3f, 0}, {1.04f, 0.08f, 1.04f}, Paint::Own, kDark)
        .Add(Primitive::Cylinder, {0, -0.3f, 0}, {1.04f, 0.08f, 1.04f}, Paint::Own, kDark)
        .Add(Primitive::Cylinder, {0, 0.55f, 0}, {0.08f, 0.12f, 0.08f}, Paint::Own, {1, 0.8f, 0.3f, 1});
    put(b.model);

    b = {};
    b.model.name = "tower";
    b.Add(Primitive::Cylinder, {0, -0.12f, 0}, {0.7f, 0.76f, 0.7f}, Paint::Own, kStone)
        .Add(Primitive::Cylinder, {0, 0.3f, 0}, {0.86f, 0.1f, 0.86f}, Paint::Mix, kStone)
        .Add(Primitive::Cone, {0, 0.42f, 0}, {0.8f, 0.16f, 0.8f}, Paint::Material)
        .Add(Primitive::Cube, {0, 0.05f, 0.34f}, {0.12f, 0.16f, 0.04f}, Paint::Own, kDark);
    for (int i = 0; i < 4; ++i) {
        float a = static_cast<float>(i) * Mathf::PI / 2 + Mathf::PI / 4;
        b.Add(Primitive::Cube, {std::cos(a) * 0.38f, 0.33f, std::sin(a) * 0.38f}, {0.12f, 0.1f, 0.12f},
              Paint::Own, kStone);
    }
    put(b.model);

    b = {};
    b.model.name = "ruin";
    for (int i = 0; i < 6; ++i) {
        float a = static_cast<float>(i) * 1.05f;
        b.Add(Primitive::Cube,
              {std::cos(a) * 0.3f, -0.4f + 0.03f * static_cast<float>(i % 3), std::sin(a) * 0.3f},
              {0.22f, 0.18f, 0.2f}, Paint::Own, kStone, PartRole::Static, {}, {0, a * 40.0f, 10.0f * i});
    }
    put(b.model);

    b = {};
    b.model.name = "dragon.body";
    b.Add(Primitive::Sphere, {0, 0, 0}, {0.42f, 0.38f, 0.78f})
        .Add(Primitive::Cylinder, {0, 0.18f, 0.36f}, {0.14f, 0.32f, 0.14f}, Paint::Material, {},
             PartRole::Static, {}, {45, 0, 0})
        .Add(Primitive::Cone, {0, -0.04f, -0.5f}, {0.16f, 0.5f, 0.16f}, Paint::Material, {}, PartRole::Tail,
             {0, 0, -0.3f}, {-95, 0, 0})
        .Add(Primitive::Cube, {-0.14f, -0.3f, 0.18f}, {0.08f, 0.22f, 0.08f}, Paint::Mix, kDark,
             PartRole::LegLeft, {-0.14f, -0.2f, 0.18f})
        .Add(Primitive::Cube, {0.14f, -0.3f, 0.18f}, {0.08f, 0.22f, 0.08f}, Paint::Mix, kDark,
             PartRole::LegRight, {0.14f, -0.2f, 0.18f})
        .Add(Primitive::Cube, {-0.14f, -0.3f, -0.18f}, {0.08f, 0.22f, 0.08f}, Paint::Mix, kDark,
             PartRole::LegRight, {-0.14f, -0.2f, -0.18f})
        .Add(Primitive::Cube, {0.14f, -0.3f, -0.18f}, {0.08f, 0.22f, 0.08f}, Paint::Mix, kDark,
             PartRole::LegLeft, {0.14f, -0.2f, -0.18f});
    put(b.model);

    b = {};
    b.model.name = "dragon.wing";
    // Spans x in [-0.5, 0.5]; the animation flaps it about its inner edge,
    // which side that is follows from where the wing sits on the body.
    b.Add(Primitive::Cube, {0, 0, 0}, {1.0f, 0.04f, 0.62f}, Paint::Mix, {0.85f, 0.6f, 0.4f, 1},
          PartRole::WingLeft)
        .Add(Primitive::Cube, {0, 0.03f, 0.3f}, {1.0f, 0.07f, 0.06f}, Paint::Own, kDark, PartRole::WingLeft);
    put(b.model);

    b = {};
    b.model.name = "dragon.head";
    b.Add(Primitive::Cube, {0, 0.05f, 0.05f}, {0.8f, 0.6f, 0.9f}, Paint::Material)
        .Add(Primitive::Cube, {0, -0.25f, 0.1f}, {0.7f, 0.2f, 0.8f}, Paint::Mix, kDark)
        .Add(Primitive::Cone, {-0.25f, 0.45f, -0.25f}, {0.15f, 0.4f, 0.15f}, Paint::Own, kSteel,
             PartRole::Static, {}, {-30, 0, 0})
        .Add(Primitive::Cone, {0.25f, 0.45f, -0.25f}, {0.15f, 0.4f, 0.15f}, Paint::Own, kSteel,
             PartRole::Static, {}, {-30, 0, 0})
        .Add(Primitive::Sphere, {-0.3f, 0.18f, 0.3f}, {0.12f, 0.12f, 0.12f}, Paint::Own, {1, 0.85f, 0.2f, 1})
        .Add(Primitive::Sphere, {0.3f, 0.18f, 0.3f}, {0.12f, 0.12f, 0.12f}, Paint::Own, {1, 0.85f, 0.2f, 1});
    put(b.model);

    b = {};
    b.model.name = "dragon.wings";
    // Both wings in one part: each half flaps about the body's centre line.
    for (float s : {-1.0f, 1.0f}) {
        PartRole role = s < 0 ? PartRole::WingLeft : PartRole::WingRight;
        b.Add(Primitive::Cube, {s * 0.27f, 0, 0}, {0.46f, 0.5f, 0.8f}, Paint::Mix, {0.85f, 0.6f, 0.4f, 1},
              role, {s * 0.04f, 0, 0});
        b.Add(Primitive::Cube, {s * 0.27f, 0.3f, 0.38f}, {0.46f, 0.9f, 0.08f}, Paint::Own, kDark, role,
              {s * 0.04f, 0, 0});
    }
    put(b.model);

    b = {};
    b.model.name = "arrow";
    b.Add(Primitive::Cylinder, {0, 0, 0}, {0.12f, 0.9f, 0.12f}, Paint::Own, kWood, PartRole::Static, {},
          {90, 0, 0})
        .Add(Primitive::Cone, {0, 0, 0.45f}, {0.25f, 0.15f, 0.25f}, Paint::Own, kSteel, PartRole::Static, {},
             {90, 0, 0})
        .Add(Primitive::Cube, {0, 0, -0.42f}, {0.3f, 0.02f, 0.12f}, Paint::Own, Color::white());
    put(b.model);

    b = {};
    b.model.name = "rock";
    b.Add(Primitive::Sphere, {0, 0, 0}, {1, 0.85f, 0.95f}, Paint::Own, kStone)
        .Add(Primitive::Sphere, {0.2f, 0.15f, 0.1f}, {0.5f, 0.45f, 0.5f}, Paint::Own,
             {0.55f, 0.53f, 0.5f, 1});
    put(b.model);

    b = {};
    b.model.name = "fireball";
    b.Add(Primitive::Sphere, {0, 0, 0}, {1, 1, 1}, Paint::Own, {1.0f, 0.55f, 0.1f, 1})
        .Add(Primitive::Sphere, {0, 0, 0}, {0.6f, 0.6f, 0.6f}, Paint::Own, {1.0f, 0.95f, 0.5f, 1});
    put(b.model);
    // Upgraded gear and other spellings share a model.
    for (auto [alias, base] : {std::pair<const char*, const char*>{"rifle", "gun"},
                               {"rifle.armoured", "gun"},
                               {"sword.armoured", "sword"},
                               {"bow.armoured", "bow"},
                               {"club.armoured", "club"},
                               {"staff.armoured", "staff"},
                               {"tower.ruin", "ruin"},
                               {"bullet", "sphere"}}) {
        all[alias] = all[base];
        all[alias].name = alias;
    }
    all["bullet"] = all["sphere"];
    all["bullet"].name = "bullet";
    all["cannonball"] = all["rock"];
    all["cannonball"].name = "cannonball";
    return all;
}

// Models described in content/Models join the built-in ones; a data model of
// the same name replaces the built-in one.
void AddDataModels(std::map<std::string, PartModel>& all) {
    for (const std::string& path : Resources::List("Models")) {
        const Json* doc = Resources::LoadJson(path);
        if (!doc) continue;
        for (PartModelEntry& e : ParsePartModels(*doc, path)) {
            if (e.like.empty()) {
                all[e.model.name] = std::move(e.model);
                continue;
            }
            auto base = all.find(e.like);
            if (base == all.end()) {
                Debug::LogWarning("Models '" + path + "': '" + e.model.name + "' is like '" + e.like +
                                  "', which no model is");
                continue;
            }
            PartModel copy = base->second;
            copy.name = e.model.name;
            all[copy.name] = std::move(copy);
        }
    }
}

float PieceVolume(const PartPiece& p) {
    Vector3 x = p.local.MultiplyVector({1, 0, 0}), y = p.local.MultiplyVector({0, 1, 0}),
            z = p.local.MultiplyVector({0, 0, 1});
    return x.magnitude() * y.magnitude() * z.magnitude();
}

// Far away only the bulk reads: up to four pieces of at least a fifth of the
// biggest one's volume (a soldier keeps torso and legs, drops belt and arms).
void PickFarPieces(PartModel& m) {
    std::vector<const PartPiece*> order;
    for (const PartPiece& p : m.pieces) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(), [](const PartPiece* a, const PartPiece* b) {
        return PieceVolume(*a) > PieceVolume(*b);
    });
    float biggest = order.empty() ? 0.0f : PieceVolume(*order.front());
    m.farPieces.clear();
    for (const PartPiece* p : order) {
        if (m.farPieces.size() >= 4 || PieceVolume(*p) < biggest * 0.2f) break;
        m.farPieces.push_back(*p);
    }
}

const std::map<std::string, PartModel>& Models() {
    static const std::map<std::string, PartModel> models = [] {
        std::map<std::string, PartModel> all = BuildModels();
        AddDataModels(all);
        for (auto& [name, model] : all) PickFarPieces(model);
        return all;
    }();
    return models;
}

}  // namespace

MeshData BuildPrimitive(Primitive p) {
    switch (p) {
        case Primitive::Cube:
            return Cube();
        case Primitive::Sphere:
            return Sphere();
        case Primitive::Cylinder:
            return Cylinder();
        case Primitive::Cone:
            return Cone();
        case Primitive::Capsule:
            return Capsule();
        case Primitive::Plane:
            return Plane();
        case Primitive::Disc:
            return Disc();
        case Primitive::Count:
            break;
    }
    return Cube();
}

const PartModel* FindPartModel(const std::string& mesh) {
    const auto& m = Models();
    auto it = m.find(mesh);
    return it == m.end() ? nullptr : &it->second;
}

std::vector<std::string> PartModelNames() {
    std::vector<std::string> names;
    for (const auto& [name, model] : Models()) names.push_back(name);
    return names;
}

}  // namespace engine
