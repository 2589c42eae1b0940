// Shared set-up for the physics tests: a clean engine per test and small
// builders for the usual scene pieces.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/view/camera.h"

namespace physics_test {

using namespace engine;

// Counts what the physics world tells its object.
class Recorder : public Behaviour {
public:
    int collisionEnters = 0, triggerEnters = 0, triggerExits = 0;
    Collision last;
    std::vector<Collider*> triggerOthers;
    void OnCollisionEnter(const Collision& c) override {
        ++collisionEnters;
        last = c;
    }
    void OnTriggerEnter(Collider* other) override {
        ++triggerEnters;
        triggerOthers.push_back(other);
    }
    void OnTriggerExit(Collider*) override { ++triggerExits; }
};

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        InstallPhysics();
        Engine::Get().Reset();
        Debug::ClearLog();
    }
    void TearDown() override { Engine::Get().Reset(); }

    // One frame of exactly one fixed step.
    static void Frames(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) Engine::Get().Step(dt);
    }

    static GameObject* Box(const char* name, Vector3 pos, Vector3 size, int layer = 0) {
        GameObject* g = CreateGameObject(name);
        g->SetLayer(layer);
        g->transform->SetPosition(pos);
        g->AddComponent<BoxCollider>()->SetSize(size);
        return g;
    }

    static GameObject* Ball(const char* name, Vector3 pos, float radius, bool gravity = true, int layer = 0) {
        GameObject* g = CreateGameObject(name);
        g->SetLayer(layer);
        g->transform->SetPosition(pos);
        g->AddComponent<SphereCollider>()->SetRadius(radius);
        Rigidbody* rb = g->AddComponent<Rigidbody>();
        rb->useGravity = gravity;
        return g;
    }
};

}  // namespace physics_test
