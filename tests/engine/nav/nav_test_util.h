// Shared set-up of the navigation tests: a flat field, boxes and units.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/nav/nav.h"

namespace navtest {

using namespace engine;

// The tests step by this fixed frame, so 60 steps are one second.
constexpr float kFrame = 1.0f / 60.0f;

// Base of the navigation fixtures, with static helpers that fill the current scene. None of them
// builds the mesh: call Navigation::Build() once the boxes stand.
class NavTest : public ::testing::Test {
protected:
    // The log is cleared last, so that nothing written during the set-up counts in a test.
    void SetUp() override {
        Debug::SetEcho(false);
        InstallNavigation();
        Engine::Get().Reset();
        Debug::ClearLog();
    }
    void TearDown() override { Engine::Get().Reset(); }

    static GameObject* Box(const std::string& name, Vector3 pos, Vector3 size, bool walkable,
                           Vector3 euler = Vector3::zero()) {
        GameObject* g = CreateGameObject(name);
        g->transform->SetPosition(pos);
        g->transform->SetEulerAngles(euler);
        auto* s = g->AddComponent<NavSurface>();
        s->size = size;
        s->walkable = walkable;
        return g;
    }
    // A 60 x 60 m field whose top is at y = 0.
    static GameObject* Field(float extent = 60) {
        // The position is the box's centre: 1 m thick and centred at -0.5, its top lies at 0.
        return Box("Ground", Vector3(0, -0.5f, 0), Vector3(extent, 1, extent), true);
    }
    // Without avoidance the component is missing altogether, so GetComponent<LocalAvoidance>()
    // finds none.
    static PathFollower* Unit(const std::string& name, Vector3 pos, float speed = 4, bool avoidance = true) {
        GameObject* g = CreateGameObject(name);
        g->transform->SetPosition(pos);
        auto* f = g->AddComponent<PathFollower>();
        f->maxSpeed = speed;
        f->endReachedDistance = 0.3f;
        g->AddComponent<Seeker>();
        if (avoidance) g->AddComponent<LocalAvoidance>();
        return f;
    }
    static Transform* Marker(const std::string& name, Vector3 pos) {
        GameObject* g = CreateGameObject(name);
        g->transform->SetPosition(pos);
        return g->transform;
    }
    static void Run(float seconds) {
        // Rounds to the nearest frame, since 2.5 s may divide to just under 150 and a plain cast
        // would drop a frame. Run(kFrame) gives exactly one step.
        int frames = static_cast<int>(seconds / kFrame + 0.5f);
        for (int i = 0; i < frames; ++i) Engine::Get().Step(kFrame);
    }
    // Distance on the ground plane; height is ignored, so a goal 40 m up can still be 0 away.
    static float Flat(Vector3 a, Vector3 b) {
        float dx = a.x - b.x, dz = a.z - b.z;
        return std::sqrt(dx * dx + dz * dz);
    }
};

}  // namespace navtest
