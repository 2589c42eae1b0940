#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/terrain.h"
#include "game/cameras/camera_movement.h"
#include "game/cameras/placement_camera.h"
#include "tests/game/cameras/camera_fixture.h"

using namespace engine;
using game::CameraMovement;
using game::PlacementCamera;

using camera_test::CameraTest;
using camera_test::kFrame;

TEST_F(CameraTest, PlacementCameraWaitsThenGlidesThenPansClampedAndDollyUnclamped) {
    GameObject* start = CreateGameObject("start");
    start->transform->SetPosition({0, 20, -10});
    GameObject* camObj = CreateGameObject("cam");
    camObj->transform->SetPosition({0, 40, -40});
    auto* cam = camObj->AddComponent<PlacementCamera>();
    cam->StartPos = start->transform;
    cam->totaltime = 3;
    cam->xMinLimit = -5;
    cam->xMaxLimit = 5;
    cam->zMinLimit = -30;
    cam->zMaxLimit = 30;
    cam->yMinLimit = 0;
    cam->yMaxLimit = 50;
    // The axis is held from the first frame, so a camera that read it during the wait would
    // already have moved at the 1.9 s check.
    Input::SetAxis("Horizontal", 1);  // ignored until the glide is over
    Run(1.9f);
    EXPECT_EQ(camObj->transform->position(), Vector3(0, 40, -40));
    // This brings the total to 2.9 s. The glide has begun by then but is not finished, so y is
    // below 40 while startTransformation is still false.
    Run(1.0f);
    Vector3 gliding = camObj->transform->position();
    EXPECT_LT(gliding.y, 40.0f);
    EXPECT_FALSE(cam->startTransformation);
    Run(2.2f);
    EXPECT_TRUE(cam->startTransformation);
    // Positive horizontal pans towards -X, held until the limit.
    Run(20.0f);
    EXPECT_FLOAT_EQ(camObj->transform->position().x, -5.0f);
    // The dolly comes after the clamp in each frame, so it carries the camera past the box.
    Input::SetAxis("Horizontal", 0);
    Input::SetAxis("Vertical 3", 1);
    Run(3.0f);
    // Puts the limit exactly at the current z with the dolly still held. One frame is enough to
    // tell the order: a clamp after the dolly would leave z equal to the limit, not above it.
    cam->zMaxLimit = camObj->transform->position().z;
    Engine::Get().Step(kFrame);
    EXPECT_GT(camObj->transform->position().z, cam->zMaxLimit);
}

TEST_F(CameraTest, FreeCameraMovesInItsBoxAndIgnoresInputWhileShaking) {
    GameObject* camObj = CreateGameObject("cam");
    auto* cam = camObj->AddComponent<CameraMovement>();
    cam->Initialized = true;
    cam->zMaxLimit = 10;
    Input::SetAxis("Vertical 1", 1);
    Run(30.0f);
    EXPECT_FLOAT_EQ(camObj->transform->position().z, 10.0f);
    Input::SetAxis("Vertical 1", 0);
    Input::SetAxis("Mouse X", 1);
    Run(1.0f);
    EXPECT_GT(camObj->transform->eulerAngles().y, 0.1f);
    float move = cam->MoveX;
    // Setting the duration by hand skips the arming call, so the next CameraShake really shakes
    // for the half second that follows.
    cam->shakeDuration = 1;
    cam->CameraShake();
    Input::SetAxis("Vertical 1", -1);
    Run(0.5f);
    EXPECT_FLOAT_EQ(cam->MoveX, move);  // smoothed values keep their last values
}

// Flying low and forward over a shaped field, the free camera rides over a
// hill instead of passing into it; off the hill the flat limit holds again.
TEST_F(CameraTest, FreeCameraStaysAboveAHill) {
    HeightMap m;
    // Eleven samples over 100 units lie 10 apart. With the field centred on the origin, indices 4
    // to 6 form a plateau of height 9 from -10 to 10 on both axes.
    m.cols = m.rows = 11;
    m.sizeX = m.sizeZ = 100;
    for (int j = 0; j < m.rows; ++j)
        for (int i = 0; i < m.cols; ++i) m.heights.push_back(i >= 4 && i <= 6 && j >= 4 && j <= 6 ? 9.0f : 0);
    CreateGameObject("Ground")->AddComponent<TerrainField>()->Set(m);
    // Confirms that the plateau lies at the origin, in the path of a camera that flies along x =
    // 0.
    ASSERT_NEAR(TerrainField::GroundAt(0, 0), 9.0f, 1e-3f);
    GameObject* camObj = CreateGameObject("cam");
    camObj->transform->SetPosition({0, 3, -40});
    auto* cam = camObj->AddComponent<CameraMovement>();
    cam->Initialized = true;
    cam->yMinLimit = 2;
    Input::SetAxis("Vertical 1", 1);
    float lowest = 1e9f;
    // The frame cap, 100 s of flight, ends the loop if the camera gets stuck at the slope, and the
    // check on z then fails instead of the loop hanging.
    for (int i = 0; i < 6000 && camObj->transform->position().z < 40; ++i) {
        Engine::Get().Step(kFrame);
        Vector3 p = camObj->transform->position();
        lowest = std::min(lowest, p.y - TerrainField::GroundAt(p.x, p.z));
    }
    Input::SetAxis("Vertical 1", 0);
    EXPECT_GT(camObj->transform->position().z, 30.0f);  // it flew past the hill
    EXPECT_GE(lowest, 1.0f);
}
