// Every part a template names has a model, and a part nobody knows still
// draws, as a placeholder, with one log line however many frames it is seen.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/renderer.h"
#include "engine/core/resources.h"
#include "engine/render/meshes.h"
#include "engine/render/scene_renderer.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Collects every "mesh" named anywhere in a JSON document.
void CollectMeshes(const Json& j, std::set<std::string>* out) {
    // A match does not end the search: the values of the same object are walked as well, so meshes
    // nested below a part that has its own "mesh" are found too. A "mesh" that is not a string is
    // not collected itself.
    if (j.is_object()) {
        if (auto it = j.find("mesh"); it != j.end() && it->is_string()) out->insert(it->get<std::string>());
        for (const auto& [key, value] : j.items()) CollectMeshes(value, out);
    } else if (j.is_array()) {
        for (const Json& v : j) CollectMeshes(v, out);
    }
}

TEST(PartModels, EveryPartThatAnyTemplateNamesHasAModel) {
    fs::path army = fs::path(Resources::ContentDir()) / "Army";
    if (!fs::is_directory(army)) GTEST_SKIP() << "no unit templates in " << Resources::ContentDir();
    std::map<std::string, std::string> where;  // mesh -> first template naming it
    int templates = 0;
    for (const auto& e : fs::recursive_directory_iterator(army)) {
        if (e.path().extension() != ".json") continue;
        std::ifstream in(e.path());
        // With exceptions turned off, malformed text or a file that failed to open gives a
        // discarded value, which the assertion below reports with its path.
        Json doc = Json::parse(in, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << e.path();
        std::set<std::string> meshes;
        CollectMeshes(doc, &meshes);
        // The emplace keeps the entry already there, so a mesh shared by several templates is
        // reported once, with whichever file the directory walk reached first.
        for (const std::string& m : meshes) where.emplace(m, e.path().string());
        ++templates;
    }
    // Without a floor on the count, an almost empty folder would leave little or nothing in the
    // map and the loop below would pass without proving anything.
    ASSERT_GT(templates, 30);
    for (const auto& [mesh, file] : where)
        EXPECT_TRUE(FindPartModel(mesh) || IsEffectMesh(mesh))
            << "\"" << mesh << "\" (in " << file << ") has no model";
    // The parts that once drew as cubes are real models now, of several pieces.
    for (const char* name : {"phoenix", "barrel.armoured", "elephant", "camel", "ogre.body"}) {
        const PartModel* m = FindPartModel(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_GE(m->pieces.size(), 4u) << name;
    }
}

// The renderers of a template's first upgrade level: mesh, size, offset.
struct Part {
    std::string mesh;
    Vector3 size, offset;
};
// Follows the path from the root's children to "Levels", then its first child, then that child's
// components, keeping those with a "mesh". Id 33 is read from Army/33/33.json. The list is empty
// when the file can't be read or has no such level, so callers must check for that.
std::vector<Part> LevelZeroParts(int id) {
    std::ifstream in(fs::path(Resources::ContentDir()) / "Army" / std::to_string(id) /
                     (std::to_string(id) + ".json"));
    Json doc = Json::parse(in, nullptr, false);
    std::vector<Part> parts;
    if (doc.is_discarded()) return parts;
    for (const Json& child : doc.value("children", Json::array()))
        if (child.value("name", "") == "Levels" && !child["children"].empty())
            for (const Json& c : child["children"][0].value("components", Json::array()))
                if (c.contains("mesh")) {
                    // The lookup throws on a missing key, so a drawn part without a size or offset
                    // fails the test instead of counting as zero.
                    auto v = [&](const char* k) {
                        const Json& a = c.at(k);
                        return Vector3{a[0].get<float>(), a[1].get<float>(), a[2].get<float>()};
                    };
                    parts.push_back({c["mesh"].get<std::string>(), v("size"), v("offset")});
                }
    return parts;
}

TEST(PartModels, EpicUnitsAreNotThePlainSoldier) {
    if (!fs::is_directory(fs::path(Resources::ContentDir()) / "Army")) GTEST_SKIP() << "no unit templates";
    // Body and head of the swordsman and the giant: what an epic must not
    // be drawn with.
    const std::set<std::string> plain = {"soldier.body", "soldier.head", "giant.body"};
    struct Case {
        int id;
        const char* name;
    } epics[] = {{30, "Dark Knight"}, {31, "Titan"}, {32, "Archmage"}};
    for (const Case& e : epics) {
        std::vector<Part> parts = LevelZeroParts(e.id);
        // An absent template gives an empty list, and the loop below would then pass without
        // looking at a single part.
        ASSERT_GE(parts.size(), 2u) << e.name;
        for (const Part& p : parts) {
            EXPECT_EQ(plain.count(p.mesh), 0u) << e.name << " is drawn with \"" << p.mesh << "\"";
            const PartModel* m = FindPartModel(p.mesh);
            ASSERT_NE(m, nullptr) << p.mesh;
        }
    }
}

TEST(PartModels, TheWarElephantsRiderStandsInTheHowdah) {
    std::vector<Part> parts = LevelZeroParts(33);
    if (parts.empty()) GTEST_SKIP() << "no war elephant template";
    const Part *mount = nullptr, *rider = nullptr;
    // The pointers refer into the vector, which must not change after this. If a mesh appears
    // twice, the later part wins.
    for (const Part& p : parts) {
        if (p.mesh == "elephant") mount = &p;
        if (p.mesh == "soldier.body") rider = &p;
    }
    ASSERT_TRUE(mount && rider);
    const PartModel* body = FindPartModel(rider->mesh);
    const PartModel* elephant = FindPartModel(mount->mesh);
    ASSERT_TRUE(body && elephant);
    // The rider's feet: the bottom of its lowest piece.
    float feet = 1e9f;
    // Pieces are given in the part's own unit space, so heights are scaled by the part's size
    // before its offset is added. A piece centred at y -0.4 and 0.2 tall, in a part of height 1 at
    // offset 3, ends at 3 + (-0.4 - 0.1) * 1 = 2.5.
    for (const PartPiece& piece : body->pieces) {
        Vector3 c = piece.local.MultiplyPoint({0, 0, 0});
        float half = 0.5f * piece.local.MultiplyVector({0, 1, 0}).magnitude();
        feet = std::min(feet, rider->offset.y + (c.y - half) * rider->size.y);
    }
    // The highest surface of the mount under the rider's middle, below its feet.
    float floor = -1e9f;
    for (const PartPiece& piece : elephant->pieces) {
        Vector3 c = piece.local.MultiplyPoint({0, 0, 0});
        Vector3 half{0.5f * piece.local.MultiplyVector({1, 0, 0}).magnitude(),
                     0.5f * piece.local.MultiplyVector({0, 1, 0}).magnitude(),
                     0.5f * piece.local.MultiplyVector({0, 0, 1}).magnitude()};
        // The rider's middle is brought into the mount's unit space, where the piece centres and
        // half sizes are. A rider 0.5 ahead of a mount 2 long sits at rz 0.25.
        float rx = (rider->offset.x - mount->offset.x) / mount->size.x;
        float rz = (rider->offset.z - mount->offset.z) / mount->size.z;
        if (std::fabs(rx - c.x) > half.x || std::fabs(rz - c.z) > half.z) continue;
        float top = mount->offset.y + (c.y + half.y) * mount->size.y;
        // Five centimetres of slack lets feet sink slightly into the floor. Surfaces higher than
        // that, such as something over the rider's head, are not taken for the floor.
        if (top <= feet + 0.05f) floor = std::max(floor, top);
    }
    // If no piece lies under the rider, the floor is still -1e9 and the gap is huge, so that case
    // fails as well.
    EXPECT_LT(feet - floor, 0.1f) << "the rider's feet are " << feet - floor << " m above the howdah's floor";
}

TEST(PartModels, AnUnknownPartDrawsAPlaceholderAndIsReportedOnce) {
    Debug::SetEcho(false);
    Engine::Get().Reset();
    // Cleared after the reset, so that the count at the end covers only what the frames below log.
    Debug::ClearLog();
    GameObject* g = CreateGameObject("Odd");
    auto* r = g->AddComponent<MeshRenderer>();
    r->mesh = "no.such.part";
    SceneRenderer renderer;  // collecting needs no GL context
    // The first frame may report the name; the two after it must still draw the cube but add no
    // further line.
    for (int frame = 0; frame < 3; ++frame) {
        renderer.CollectScene();
        EXPECT_EQ(renderer.stats().renderers, 1);
        EXPECT_EQ(renderer.collectedInstances(), 1) << "the placeholder is drawn";
    }
    EXPECT_EQ(Debug::Count("no.such.part"), 1);
    Engine::Get().Reset();
}

}  // namespace
}  // namespace engine
