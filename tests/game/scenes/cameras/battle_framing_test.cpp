// The overview's framing: every army point inside the central part of the
// view at any screen shape, as close as that allows, the middle in the middle.
#include "game/cameras/battle_framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using engine::Vector3;
using game::FramePoints;
using game::FramingView;

namespace {

struct Seen {
    float x, y;  // tangent of the angle off the view axis, sideways and up
};

Seen Project(Vector3 p, Vector3 eye, Vector3 forward) {
    Vector3 right = Vector3::Cross(Vector3::up(), forward).normalized();
    Vector3 up = Vector3::Cross(forward, right);
    Vector3 v = p - eye;
    float z = Vector3::Dot(v, forward);
    return {Vector3::Dot(v, right) / z, Vector3::Dot(v, up) / z};
}

TEST(BattleFraming, ShowsEveryUnitInTheMiddleAsLargeAsFitsAtAnyShape) {
    const Vector3 forward = Vector3{0, -0.59f, -0.81f}.normalized();
    struct Army {
        const char* name;
        std::vector<Vector3> points;
    };
    std::vector<Army> armies = {
        {"two lines far apart", {{24, 0, -15}, {24, 0, 15}, {-24, 0, -15}, {-24, 0, 15}}},
        {"one flank only", {{30, 0, 5}, {34, 0, 8}, {28, 0, -4}}},
        {"deep columns", {{-5, 0, -40}, {5, 0, 40}, {0, 0, 0}}},
    };
    for (float aspect : {4.0f / 3.0f, 16.0f / 9.0f, 2560.0f / 1080.0f}) {
        FramingView view;
        view.aspect = aspect;
        const float tanY = std::tan(view.fovY * 0.5f * 3.14159265f / 180.0f);
        for (const Army& a : armies) {
            Vector3 eye = FramePoints(a.points, forward, view, {});
            float widest = 0;
            for (const Vector3& p : a.points) {
                Seen s = Project(p, eye, forward);
                EXPECT_LE(std::fabs(s.x), tanY * aspect * view.fillX + 1e-3f) << a.name << " at " << aspect;
                EXPECT_LE(std::fabs(s.y), tanY * view.fillY + 1e-3f) << a.name << " at " << aspect;
                widest = std::max({widest, std::fabs(s.x) / (tanY * aspect * view.fillX),
                                   std::fabs(s.y) / (tanY * view.fillY)});
            }
            // As close as that allows: something touches the edge of the part.
            EXPECT_GT(widest, 0.9f) << a.name << " at " << aspect << ": framed from too far";
            // The middle of the army's box on the view axis.
            Vector3 lo = a.points[0], hi = a.points[0];
            for (const Vector3& p : a.points) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
            Seen mid = Project((lo + hi) * 0.5f + Vector3{0, 1, 0}, eye, forward);
            EXPECT_NEAR(mid.x, 0, 1e-3f) << a.name;
            EXPECT_NEAR(mid.y, 0, 1e-3f) << a.name;
        }
    }
}

TEST(BattleFraming, AFewUnitsAreNotAClosePictureAndNoneKeepTheView) {
    const Vector3 forward = Vector3{0, -0.6f, -0.8f}.normalized();
    FramingView view;
    Vector3 one = FramePoints({{0, 0, 0}}, forward, view, {});
    // The least extent on the ground keeps the camera some metres back.
    EXPECT_GT((one - Vector3{0, 1, 0}).magnitude(), view.minSpan * 0.5f);
    const Vector3 keep{1, 2, 3};
    Vector3 none = FramePoints({}, forward, view, keep);
    EXPECT_EQ(none.x, keep.x);
    EXPECT_EQ(none.y, keep.y);
    EXPECT_EQ(none.z, keep.z);
}

}  // namespace
