// Every part a template names has a model, and a part nobody knows still
// draws, as a placeholder, with one log line however many frames it is seen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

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
        Json doc = Json::parse(in, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << e.path();
        std::set<std::string> meshes;
        CollectMeshes(doc, &meshes);
        for (const std::string& m : meshes) where.emplace(m, e.path().string());
        ++templates;
    }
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

TEST(PartModels, AnUnknownPartDrawsAPlaceholderAndIsReportedOnce) {
    Debug::SetEcho(false);
    Engine::Get().Reset();
    Debug::ClearLog();
    GameObject* g = CreateGameObject("Odd");
    auto* r = g->AddComponent<MeshRenderer>();
    r->mesh = "no.such.part";
    SceneRenderer renderer;  // collecting needs no GL context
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
