/*
 * Checks how canvas scale, anchors, offsets, pivots and local scale combine into screen
 * rectangles, and how groups and sorting shape what is drawn. The scaler turns the screen size
 * into pixels per canvas unit, and RectTransform applies that down the parent chain. Results are
 * worked out from the current Screen and Transform values, so the tests change one of them and ask
 * again. Without a scaler one unit is one pixel, and the screen starts at 1280 by 720 with y
 * growing upwards.
 */
#include "engine/core/resources.h"
#include "ui_fixture.h"

using namespace uitest;

namespace {

TEST(CanvasScalerTest, LogarithmicBlendOfWidthAndHeight) {
    struct Case {
        Vector2 screen, reference;
        float match, expected;
    };
    const Case cases[] = {
        // Same aspect: every match gives the plain ratio.
        {{1280, 720}, {1920, 1080}, 0.0f, 2.0f / 3.0f},
        {{1280, 720}, {1920, 1080}, 0.5f, 2.0f / 3.0f},
        {{1280, 720}, {1920, 1080}, 1.0f, 2.0f / 3.0f},
        {{3840, 2160}, {1920, 1080}, 0.5f, 2.0f},
        // Twice as wide: width says 2, height says 1, half-way is sqrt(2).
        {{1600, 600}, {800, 600}, 0.0f, 2.0f},
        {{1600, 600}, {800, 600}, 1.0f, 1.0f},
        {{1600, 600}, {800, 600}, 0.5f, 1.41421356f},
        {{1600, 600}, {800, 600}, 0.25f, 1.68179283f},
        // Portrait phone against a landscape reference.
        {{1080, 1920}, {1920, 1080}, 0.0f, 0.5625f},
        {{1080, 1920}, {1920, 1080}, 1.0f, 1.77777778f},
        {{1080, 1920}, {1920, 1080}, 0.5f, 1.0f},
        // Out of range factors are clamped; broken sizes fall back to 1.
        {{1600, 600}, {800, 600}, 7.0f, 1.0f},
        {{1600, 600}, {800, 600}, -3.0f, 2.0f},
        {{1600, 600}, {0, 600}, 0.5f, 1.0f},
        {{0, 0}, {800, 600}, 0.5f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y << " ref " << c.reference.x << "x"
                                        << c.reference.y << " match " << c.match);
        EXPECT_NEAR(CanvasScaler::ComputeScaleFactor(c.screen, c.reference, c.match), c.expected, 1e-4f);
    }
}

TEST_F(UITest, CanvasUsesItsScalerAndTheCurrentScreen) {
    GameObject* canvas = MakeCanvas("Canvas");
    auto* scaler = canvas->AddComponent<CanvasScaler>();
    scaler->referenceResolution = {1920, 1080};
    // A match of 0 looks at the width alone, so 1280 / 1920 gives 2/3, and narrowing the screen to
    // 960 gives 0.5 although the height stays.
    scaler->matchWidthOrHeight = 0.0f;
    EXPECT_NEAR(canvas->GetComponent<Canvas>()->scaleFactor(), 2.0f / 3.0f, 1e-5f);
    Screen::width() = 960;
    EXPECT_NEAR(canvas->GetComponent<Canvas>()->scaleFactor(), 0.5f, 1e-5f);
    // In this mode the screen and the reference no longer count; the constant factor is the
    // answer.
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
    scaler->constantScaleFactor = 2.0f;
    EXPECT_NEAR(canvas->GetComponent<Canvas>()->scaleFactor(), 2.0f, 1e-5f);
}

TEST_F(UITest, StretchedAndPivotedRectsInScreenPixels) {
    // 1920x1080 canvas units on a 1280x720 screen: every unit is 2/3 px.
    GameObject* canvas = MakeCanvas("Canvas");
    canvas->AddComponent<CanvasScaler>()->referenceResolution = {1920, 1080};
    GameObject* panel = MakeElement("Panel", canvas, {0, 0}, {0, 0});
    auto* prt = panel->GetComponent<RectTransform>();
    prt->SetAnchors({0, 0}, {1, 1});
    // With the anchors on opposite corners the offsets are insets: the panel runs from (20, 40) to
    // (1900, 1040) in canvas units, which is 1880 by 1000.
    prt->SetOffsetMin({20, 40});
    prt->SetOffsetMax({-20, -40});
    const float k = 2.0f / 3.0f;
    ExpectRect(prt->GetScreenRect(), 20 * k, 40 * k, 1880 * k, 1000 * k);
    EXPECT_NEAR(prt->size().x, 1880, 0.01f);

    // Pinned to the panel's top-right corner by its own top-right pivot.
    GameObject* badge = MakeElement("Badge", panel, {0, 0}, {200, 100});
    auto* brt = badge->GetComponent<RectTransform>();
    brt->SetAnchors({1, 1}, {1, 1});
    brt->pivot = {1, 1};
    brt->SetAnchoredPosition({-10, -10});
    // The pivot lands 10 units inside the panel's corner, at (1890, 1030). The badge extends left
    // and down from there by its 200 by 100 size, so its lower left is (1690, 930).
    ExpectRect(brt->GetScreenRect(), 1690 * k, 930 * k, 200 * k, 100 * k);
    // The offsets are the badge's own corners measured from the anchor: -10 - 200 = -210 on the
    // left and -10 at the top.
    EXPECT_NEAR(brt->offsetMin().x, -210, 1e-4f);
    EXPECT_NEAR(brt->offsetMax().y, -10, 1e-4f);

    // localScale grows it about its pivot, which stays put.
    badge->transform->SetLocalScale({2, 2, 1});
    // The pivot stays at (1890, 1030) while the size doubles to 400 by 200, which moves the lower
    // left corner to (1490, 830).
    ExpectRect(brt->GetScreenRect(), 1490 * k, 830 * k, 400 * k, 200 * k);

    // A scaled parent scales its children's offsets and sizes too.
    badge->transform->SetLocalScale({1, 1, 1});
    panel->transform->SetLocalScale({0.5f, 0.5f, 1});
    // The panel shrinks about its centre (960, 540): corner at 960 + 940/2.
    Rect r = brt->GetScreenRect();
    // The badge's inset of 10 is halved with its parent, hence the 5, and its width drops from 200
    // to 100 units.
    EXPECT_NEAR(r.x + r.width, (960 + 470 - 5) * k, 0.01f);
    EXPECT_NEAR(r.width, 100 * k, 0.01f);

    // The screen size is read each time: half the height, half the scale.
    Screen::width() = 640;
    // 640 by 360 is a third of the reference in both directions, so every unit is now 1/3 px.
    Screen::height() = 360;
    panel->transform->SetLocalScale({1, 1, 1});
    ExpectRect(prt->GetScreenRect(), 20 / 3.0f, 40 / 3.0f, 1880 / 3.0f, 1000 / 3.0f);
}

TEST_F(UITest, MovingTheTransformMovesTheElement) {
    GameObject* canvas = MakeCanvas("Canvas");
    GameObject* panel = MakeElement("Panel", canvas, {100, 50}, {200, 100});
    auto* rt = panel->GetComponent<RectTransform>();
    // World position of a UI element is its pivot in screen pixels.
    Vector3 p = panel->transform->position();
    // The anchor is the canvas centre at (640, 360), and the anchored position adds (100, 50).
    EXPECT_NEAR(p.x, 740, 1e-3f);
    EXPECT_NEAR(p.y, 410, 1e-3f);

    panel->transform->SetPosition({300, 200, 0});
    ExpectRect(rt->GetScreenRect(), 200, 150, 200, 100);
    // A position written to the Transform must flow back into the anchored position: 300 - 640 =
    // -340 and 200 - 360 = -160.
    EXPECT_NEAR(rt->anchoredPosition().x, -340, 1e-3f);
    EXPECT_NEAR(rt->anchoredPosition().y, -160, 1e-3f);

    // And the other way round: the anchored position moves the Transform.
    rt->SetAnchoredPosition({0, 0});
    EXPECT_NEAR(panel->transform->position().x, 640, 1e-3f);
    ExpectRect(rt->GetScreenRect(), 540, 310, 200, 100);
}

TEST_F(UITest, ScaledElementStillFollowsItsAnchorWhenTheScreenChanges) {
    GameObject* canvas = MakeCanvas("Canvas");
    GameObject* pause = MakeElement("Pause", canvas, {-60, -60}, {80, 80});
    auto* rt = pause->GetComponent<RectTransform>();
    rt->SetAnchors({1, 1}, {1, 1});
    // Set again after the anchors, so the test does not rest on what changing them does to the
    // offset.
    rt->SetAnchoredPosition({-60, -60});
    // The pivot is the element's centre at (1220, 660), and half of 80 comes off each side.
    ExpectRect(rt->GetScreenRect(), 1180, 620, 80, 80);
    pause->transform->SetLocalScale({1.5f, 1.5f, 1});  // a pulse tween
    // A frame passes between scaling and resizing. Changing the scale must not pin the element to
    // the pixel position it had on the old screen.
    Step();
    Screen::width() = 1920;
    Screen::height() = 1080;
    // The corner anchor moves to (1920, 1080), so the centre is (1860, 1020); the size is 80 * 1.5
    // = 120, half of it on either side.
    ExpectRect(rt->GetScreenRect(), 1860 - 60, 1020 - 60, 120, 120);
    EXPECT_EQ(rt->anchoredPosition(), (Vector2{-60, -60}));
}

TEST_F(UITest, CanvasGroupsMultiplyAlphaAndAndTheirFlags) {
    GameObject* canvas = MakeCanvas("Canvas");
    GameObject* outer = MakeElement("Outer", canvas, {0, 0}, {100, 100});
    GameObject* inner = MakeElement("Inner", outer, {0, 0}, {100, 100});
    GameObject* leaf = MakeElement("Leaf", inner, {0, 0}, {100, 100});
    auto* go = outer->AddComponent<CanvasGroup>();
    auto* gi = inner->AddComponent<CanvasGroup>();
    go->alpha = 0.5f;
    gi->alpha = 0.5f;
    go->interactable = false;
    GroupState s = ResolveCanvasGroups(leaf);
    EXPECT_FLOAT_EQ(s.alpha, 0.25f);
    EXPECT_FALSE(s.interactable);
    EXPECT_TRUE(s.blocksRaycasts);
    // Cuts the outer group off: the leaf keeps the inner alpha of 0.5, and the outer interactable
    // = false no longer reaches it.
    gi->ignoreParentGroups = true;
    s = ResolveCanvasGroups(leaf);
    EXPECT_FLOAT_EQ(s.alpha, 0.5f);
    EXPECT_TRUE(s.interactable);
    // A disabled group counts for nothing, its ignore flag included, so the outer group applies
    // again. The alpha is 0.5 either way; the interactable flag tells the two cases apart.
    gi->SetEnabled(false);
    s = ResolveCanvasGroups(leaf);
    EXPECT_FLOAT_EQ(s.alpha, 0.5f);
    EXPECT_FALSE(s.interactable);
}

TEST_F(UITest, DrawListIsBackToFrontWithGroupAlpha) {
    // Top is made first but has the higher order, so its image must still come last in the list.
    GameObject* top = MakeCanvas("Top", 5);
    GameObject* bottom = MakeCanvas("Bottom", 0);
    MakeElement("T", top, {0, 0}, {10, 10})->AddComponent<Image>();
    GameObject* a = MakeElement("A", bottom, {0, 0}, {10, 10});
    a->AddComponent<Image>();
    GameObject* b = MakeElement("B", bottom, {0, 0}, {10, 10});
    b->AddComponent<Text>()->text = "hi";
    b->AddComponent<CanvasGroup>()->alpha = 0.5f;
    MakeElement("Hidden", bottom, {0, 0}, {10, 10})->AddComponent<Image>();
    GameObject::FindIncludingInactive("Hidden")->SetActive(false);

    auto list = UI::DrawList();
    // The inactive element is left out. The size is asserted because the indexing below relies on
    // it.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].graphic->gameObject->name, "A");
    EXPECT_EQ(list[1].graphic->gameObject->name, "B");
    EXPECT_FLOAT_EQ(list[1].color.a, 0.5f);
    EXPECT_EQ(list[2].graphic->gameObject->name, "T");
    EXPECT_EQ(list[2].sortingOrder, 5);
}

TEST_F(UITest, ImageFillAndNativeSize) {
    GameObject* canvas = MakeCanvas("Canvas");
    GameObject* g = MakeElement("Icon", canvas, {0, 0}, {10, 10});
    auto* img = g->AddComponent<Image>();
    struct Case {
        float in, out;
    };
    // Values outside 0 to 1 are clamped, and NaN ends as a full image; a plain clamp could let it
    // through, since NaN fails every comparison.
    const Case cases[] = {{0.25f, 0.25f}, {-1.0f, 0.0f}, {3.0f, 1.0f}, {NAN, 1.0f}};
    for (const auto& c : cases) {
        img->SetFillAmount(c.in);
        EXPECT_FLOAT_EQ(img->fillAmount(), c.out) << c.in;
    }
    img->SetNativeSize();  // no sprite yet: nothing happens
    EXPECT_EQ(g->GetComponent<RectTransform>()->sizeDelta(), (Vector2{10, 10}));
    Sprite s;
    s.name = "Army/3/Icon/3";
    s.width = 128;
    s.height = 96;
    // Registered before SetSprite, which looks the sprite up by this name.
    Resources::RegisterSprite(s.name, s);
    img->SetSprite("Army/3/Icon/3");
    ASSERT_NE(img->sprite, nullptr);
    img->SetNativeSize();
    EXPECT_EQ(g->GetComponent<RectTransform>()->sizeDelta(), (Vector2{128, 96}));
    img->SetSprite("Missing/Sprite");
    // A name that is not found clears the earlier sprite instead of leaving the old picture, but
    // the requested name is kept.
    EXPECT_EQ(img->sprite, nullptr);
    EXPECT_EQ(img->spriteName, "Missing/Sprite");
}

}  // namespace
