// Perspective cameras: the view the player sees and the maths between screen
// pixels and the world. Screen pixels have their origin at the bottom left,
// the screen's size comes from Screen. A camera looks along its transform's
// forward (+Z), with +Y up.
#pragma once

#include <vector>

#include "engine/core/json.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

namespace engine {

class Camera : public Behaviour {
public:
    ~Camera() override;

    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    Rect rect{0, 0, 1, 1};  // viewport, fractions of the screen
    float depth = 0;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    int cullingMask = LayerMask::Everything;

    // The first enabled camera, on an active object tagged "MainCamera".
    static Camera* main();
    // Enabled cameras on active objects, in creation order.
    static std::vector<Camera*> allCameras();

    // Viewport in pixels and its width / height.
    Rect pixelRect() const;
    float aspect() const;

    // Ray from the near plane through a screen pixel (z ignored).
    Ray ScreenPointToRay(Vector3 screenPos) const;
    // Screen pixel of a world point; z is its distance in front of the camera
    // along the view direction (negative behind it).
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // The world point at screen pixel (x, y), z units in front of the camera.
    Vector3 ScreenToWorldPoint(Vector3 screenPos) const;
    // The same in viewport coordinates (0..1 across the camera's rect).
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Ray ViewportPointToRay(Vector3 viewportPos) const;

    void Awake() override;
    void OnDestroy() override;
    void FromJson(const Json& j, const PrefabContext& ctx);

private:
    bool listed_ = false;
};

}  // namespace engine
