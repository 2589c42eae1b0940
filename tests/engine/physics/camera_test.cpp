// Camera maths between screen pixels and the world, and the main camera lookup.
#include "engine/core/screen.h"
#include "physics_test_util.h"

namespace physics_test {
namespace {

// Pins the screen to 1280 by 720 for each test, so expected pixels can be written as plain
// numbers, such as 640, 360 for the centre.
class CameraTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        Screen::width() = 1280;
        Screen::height() = 720;
    }
};

TEST_F(CameraTest, MainIsTheFirstEnabledActiveTaggedCamera) {
    EXPECT_EQ(Camera::main(), nullptr);
    GameObject* other = CreateGameObject("Other");
    other->AddComponent<Camera>();
    // An enabled camera without the MainCamera tag does not count.
    EXPECT_EQ(Camera::main(), nullptr);
    GameObject* a = CreateGameObject("A");
    a->tag = "MainCamera";
    Camera* ca = a->AddComponent<Camera>();
    GameObject* b = CreateGameObject("B");
    b->tag = "MainCamera";
    Camera* cb = b->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), ca);
    ca->SetEnabled(false);
    EXPECT_EQ(Camera::main(), cb);
    ca->SetEnabled(true);
    // Deactivating the object must hide its camera just as disabling the component did.
    a->SetActive(false);
    EXPECT_EQ(Camera::main(), cb);
    // Other and B are left: the list takes untagged cameras but not one on an inactive object.
    EXPECT_EQ(Camera::allCameras().size(), 2u);
    // No frame runs before the next lookup, so a destroyed camera must drop out at once. A is
    // still inactive, which leaves no candidate.
    Object::Destroy(b);
    EXPECT_EQ(Camera::main(), nullptr);
    a->SetActive(true);
    EXPECT_EQ(Camera::main(), ca);
}

TEST_F(CameraTest, ScreenAndWorldPointsRoundTrip) {
    GameObject* g = CreateGameObject("Cam");
    g->transform->SetPosition({3, 10, -5});
    g->transform->SetEulerAngles({30, 45, 0});
    Camera* cam = g->AddComponent<Camera>();
    struct Case {
        Rect rect;
        Vector3 world;
    };
    // The last two rects cover only part of the screen, so the conversions must agree on the
    // viewport's offset and size too.
    const Case cases[] = {
        {{0, 0, 1, 1}, {3, 2, 8}},
        {{0, 0, 1, 1}, {10, 0, 10}},
        {{0.5f, 0, 0.5f, 1}, {2, 1, 6}},
        {{0.1f, 0.2f, 0.3f, 0.4f}, {5, 0, 4}},
    };
    for (const Case& c : cases) {
        cam->rect = c.rect;
        Vector3 s = cam->WorldToScreenPoint(c.world);
        EXPECT_GT(s.z, 0);
        // Depth is measured along the camera's forward axis, not as straight-line distance.
        EXPECT_NEAR(s.z, Vector3::Dot(c.world - g->transform->position(), g->transform->forward()), 1e-3);
        Vector3 back = cam->ScreenToWorldPoint(s);
        EXPECT_NEAR(Vector3::Distance(back, c.world), 0, 1e-3);
        // The ray through that pixel passes through the point.
        Ray r = cam->ScreenPointToRay(s);
        // Projects the point onto the ray; the nearest spot on the ray must be the point itself.
        // This needs a direction of unit length, checked below.
        Vector3 toPoint = c.world - r.origin;
        float along = Vector3::Dot(toPoint, r.direction);
        EXPECT_NEAR(Vector3::Distance(r.GetPoint(along), c.world), 0, 1e-3);
        EXPECT_NEAR(r.direction.magnitude(), 1, 1e-5);
    }
}

TEST_F(CameraTest, ScreenGeometryFollowsFieldOfViewAndOrigin) {
    GameObject* g = CreateGameObject("Cam");
    Camera* cam = g->AddComponent<Camera>();
    cam->fieldOfView = 90;
    // Centre of the screen is straight ahead; the top edge is 45 degrees up.
    Vector3 centre = cam->WorldToScreenPoint({0, 0, 10});
    EXPECT_NEAR(centre.x, 640, 1e-3);
    EXPECT_NEAR(centre.y, 360, 1e-3);
    EXPECT_NEAR(centre.z, 10, 1e-5);
    Vector3 top = cam->WorldToScreenPoint({0, 10, 10});
    EXPECT_NEAR(top.y, 720, 1e-2);  // origin bottom-left: up is larger y
    // At 90 degrees the half-height equals the depth, 10, and the half-width is that times the
    // aspect ratio, about 17.8.
    Vector3 right = cam->WorldToScreenPoint({10 * 1280.0f / 720.0f, 0, 10});
    EXPECT_NEAR(right.x, 1280, 1e-2);
    Ray r = cam->ScreenPointToRay({640, 360, 0});
    EXPECT_NEAR(r.direction.z, 1, 1e-6);
    // The ray starts on the near plane, not at the camera's position.
    EXPECT_NEAR(r.origin.z, cam->nearClipPlane, 1e-6);
    // Points behind the camera report a negative depth and never divide by zero.
    EXPECT_LT(cam->WorldToScreenPoint({0, 0, -4}).z, 0);
    // Depth is exactly zero here, where a plain perspective divide would fail.
    Vector3 onPlane = cam->WorldToScreenPoint({1, 0, 0});
    EXPECT_TRUE(std::isfinite(onPlane.x));
    cam->fieldOfView = NAN;
    cam->rect = {0, 0, 0, 0};
    EXPECT_TRUE(std::isfinite(cam->ScreenPointToRay({5, 5, 0}).direction.x));
}

}  // namespace
}  // namespace physics_test
