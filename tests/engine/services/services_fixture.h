// Shared set-up for the services tests: a clean engine with the UI, audio and
// services modules installed.
#pragma once

#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/services/services.h"
#include "engine/ui/ui.h"

namespace svctest {

using namespace engine;

constexpr float kFrame = 1.0f / 60.0f;

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        InstallUI();
        InstallAudio();
        InstallServices();
        Engine::Get().Reset();
        Debug::ClearLog();
    }
    void TearDown() override { Engine::Get().Reset(); }

    static void Step(int frames = 1, float dt = kFrame) {
        for (int i = 0; i < frames; ++i) Engine::Get().Step(dt);
    }
};

}  // namespace svctest
