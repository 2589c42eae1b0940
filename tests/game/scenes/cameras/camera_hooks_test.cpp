// The cameras as the battle reaches them: through the hooks ConnectGame fills.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/ui/canvas.h"
#include "game/battle/battle_hooks.h"
#include "game/cameras/camera_movement.h"
#include "game/scenes/connect_game.h"
#include "tests/game/cameras/camera_fixture.h"

using namespace engine;
using game::ActionCamera;
using game::CameraMovement;

using camera_test::CameraTest;
using camera_test::kFrame;

// A shake lasts 1 s, and only the first request is special: it sets the duration and ends within
// the same frame, so one frame later the flag is already clear. The rest of the test needs that
// first request spent, because only the later calls shake for their full length.
TEST_F(CameraTest, FirstShakeOnlyArmsAndAShakeDuringAShakeIsLost) {
    GameObject* camObj = CreateGameObject("cam");
    auto* cam = camObj->AddComponent<CameraMovement>();
    cam->Initialized = true;
    cam->yMinLimit = -10;
    EXPECT_EQ(CameraMovement::Instance(), cam);
    game::ConnectGame();
    game::RequestCameraShake();
    Engine::Get().Step(kFrame);
    EXPECT_FALSE(cam->shaketrue);  // armed: duration 1, ended at once
    EXPECT_FLOAT_EQ(cam->shakeDuration, 1.0f);

    Vector3 rest = camObj->transform->localPosition();
    cam->CameraShake();
    Run(0.5f);
    EXPECT_TRUE(cam->shaketrue);
    cam->CameraShake();  // lost: the flag is already set
    // 0.5 + 0.55 = 1.05 s have passed since the first call, just over the 1 s duration. Had the
    // second call restarted the shake, it would run to 1.5 s and the flag would still be set here.
    Run(0.55f);
    EXPECT_FALSE(cam->shaketrue);
    EXPECT_EQ(camObj->transform->localPosition(), rest);
    // Another second without a shake shows that the lost call was not queued for later either.
    Run(1.0f);
    EXPECT_FALSE(cam->shaketrue);
}

TEST_F(CameraTest, FinishingShotSlowsTimeLocksControlsAndRestoresAfterPointEightGameSeconds) {
    GameObject* mainCam = CreateGameObject("Main Camera");
    GameObject* controls = CreateGameObject("Controls");
    auto* group = controls->AddComponent<CanvasGroup>();
    group->alpha = 0.5f;
    GameObject* rig = CreateGameObject("ActionCam");
    GameObject* lens = CreateGameObject("Lens", rig->transform);
    auto* action = lens->AddComponent<ActionCamera>();
    action->MainCameraObj = mainCam;
    action->PlayerControls = group;
    action->ActionObj = rig;
    GameObject* target = CreateGameObject("fallen");
    target->transform->SetPosition({5, 0, 5});
    game::ConnectGame();
    // The hook is given the rig, while the ActionCamera sits on its child Lens, so the component
    // has to be found below the object passed in.
    game::CameraHooks().ActionCameraSetTarget(rig, target->transform);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.2f);
    EXPECT_FALSE(mainCam->activeSelf());
    EXPECT_FALSE(group->interactable);
    EXPECT_FALSE(group->blocksRaycasts);
    EXPECT_FLOAT_EQ(group->alpha, 0.5f);  // visible, just inert
    // At time scale 0.2, 3.9 s of running are 0.78 game seconds, just short of 0.8. The further
    // 0.2 s below make it 4.1 s, or 0.82, and the shot is over.
    Run(3.9f);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.2f);
    Vector3 f = lens->transform->forward();
    EXPECT_GT(Vector3::Dot(f, (target->transform->position() - lens->transform->position()).normalized()),
              0.99f);
    Run(0.2f);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_TRUE(mainCam->activeSelf());
    EXPECT_TRUE(group->interactable);
    // The end of the shot sets alpha to 1; it does not bring back the 0.5 from before.
    EXPECT_FLOAT_EQ(group->alpha, 1.0f);
    EXPECT_FALSE(rig->activeSelf());
}
