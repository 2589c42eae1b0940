// The set-up every drawing test shares: services and renderer components
// registered once, a quiet log, and an empty scene before and after each test.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/renderer.h"
#include "engine/services/services.h"
#include "engine/view/camera.h"

namespace engine {

class SceneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InstallServices();
        RegisterRendererComponents();
    }
    void SetUp() override {
        Debug::SetEcho(false);
        Engine::Get().Reset();
    }
    void TearDown() override { Engine::Get().Reset(); }

    static Camera* MakeCamera(Vector3 at, Vector3 lookAt) {
        GameObject* cam = CreateGameObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform->SetPosition(at);
        cam->transform->LookAt(lookAt);
        return cam->AddComponent<Camera>();
    }
};

}  // namespace engine
