// Shared set-up for the UI tests: a clean engine, a 1280x720 screen and small
// builders for canvases and controls.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"

namespace uitest {

using namespace engine;

constexpr float kFrame = 1.0f / 60.0f;

// Base of the UI tests. It drives the real engine loop: a test builds objects, feeds pointer input
// and steps frames, then reads the result from the components. The static helpers work on the
// engine singleton, so they need SetUp to have run first.
class UITest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetEcho(false);
        Engine::Get().Reset();
        InstallUI();
        Screen::width() = 1280;
        Screen::height() = 720;
        // Cleared last, so a test that searches the log sees only messages it caused itself.
        Debug::ClearLog();
    }
    // Tests may resize the screen, so the size is put back here as well as in SetUp, for tests
    // that don't use this fixture.
    void TearDown() override {
        Engine::Get().Reset();
        Screen::width() = 1280;
        Screen::height() = 720;
    }

    static GameObject* MakeCanvas(const std::string& name, int sortingOrder = 0) {
        GameObject* g = CreateGameObject(name);
        g->SetLayer(kUILayer);
        g->AddComponent<RectTransform>();
        g->AddComponent<Canvas>()->sortingOrder = sortingOrder;
        return g;
    }

    // A UI element with its centre at `centre` (canvas units from the parent's
    // centre) and the given size.
    static GameObject* MakeElement(const std::string& name, GameObject* parent, Vector2 centre,
                                   Vector2 size) {
        GameObject* g = CreateGameObject(name, parent->transform);
        g->SetLayer(kUILayer);
        // The RectTransform must exist before size and position can be set on it.
        auto* rt = g->AddComponent<RectTransform>();
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(centre);
        return g;
    }

    static Button* MakeButton(const std::string& name, GameObject* parent, Vector2 centre, Vector2 size,
                              int* clicks) {
        GameObject* g = MakeElement(name, parent, centre, size);
        g->AddComponent<Image>();
        auto* b = g->AddComponent<Button>();
        // The listener keeps the raw pointer, so the counter must outlive the button. A null
        // pointer leaves the button without a listener.
        if (clicks) b->onClick.AddListener([clicks] { ++*clicks; });
        return b;
    }

    // Screen point of a canvas point given from the screen centre (no scaler).
    static Vector2 At(Vector2 fromCentre) { return {640 + fromCentre.x, 360 + fromCentre.y}; }

    static void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) Engine::Get().Step(kFrame);
    }
    // Button down and up both happen before the single step, so one frame has to handle the whole
    // click. Press followed by Release spreads the same click over two frames, with the button
    // held between them.
    static void Tap(Vector2 p) {
        Input::SetPointerPosition(p);
        Input::SetButton(0, true);
        Input::SetButton(0, false);
        Step();
    }
    static void Press(Vector2 p) {
        Input::SetPointerPosition(p);
        Input::SetButton(0, true);
        Step();
    }
    static void Release(Vector2 p) {
        Input::SetPointerPosition(p);
        Input::SetButton(0, false);
        Step();
    }
    static void Hover(Vector2 p) {
        Input::SetPointerPosition(p);
        Step();
    }
};

// The 0.01 tolerance absorbs float rounding from anchor and scale arithmetic.
inline void ExpectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 0.01f);
    EXPECT_NEAR(r.y, y, 0.01f);
    EXPECT_NEAR(r.width, w, 0.01f);
    EXPECT_NEAR(r.height, h, 0.01f);
}

}  // namespace uitest
