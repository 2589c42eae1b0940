// A fresh engine for each camera test, and frames run by the second.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"

namespace camera_test {

constexpr float kFrame = 1 / 60.0f;

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Debug::SetEcho(false);
        engine::Engine::Get().Reset();
    }
    void TearDown() override {
        engine::Input::Reset();
        engine::Engine::Get().Reset();
    }
    static void Run(float seconds, float dt = kFrame) {
        int frames = static_cast<int>(seconds / dt + 0.5f);
        for (int i = 0; i < frames; ++i) engine::Engine::Get().Step(dt);
    }
};

}  // namespace camera_test
