// A long text scrolls inside its box by wheel and drag, never past its ends,
// and only the wheel over it moves it.
#include "engine/ui/scroll_text.h"

#include "ui_fixture.h"

namespace uitest {
namespace {

class ScrollTextTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        GameObject* canvas = MakeCanvas("Canvas");
        GameObject* g = MakeElement("Policy", canvas, {0, 0}, {400, 300});
        text = g->AddComponent<Text>();
        text->text = "long";
        scroll = g->AddComponent<ScrollText>();
        text->contentHeight = 1000;  // what the renderer would lay out
        Step();
    }
    void Wheel(float notches, Vector2 at) {
        Input::SetPointerPosition(at);
        Input::AddScroll(notches);
        Step();
    }
    Text* text = nullptr;
    ScrollText* scroll = nullptr;
};

TEST_F(ScrollTextTest, WheelAndDragMoveTheTextWithinItsLength) {
    EXPECT_TRUE(text->clipToRect);
    EXPECT_FLOAT_EQ(scroll->maxOffset(), 700);
    // Wheel towards the player reads on; away goes back; neither passes an end.
    const float notch = 60 * 720.0f / 1080.0f;
    Wheel(-2, At({0, 0}));
    EXPECT_FLOAT_EQ(text->scrollOffset, 2 * notch);
    Wheel(5, At({0, 0}));
    EXPECT_FLOAT_EQ(text->scrollOffset, 0);
    Wheel(-100, At({0, 0}));
    EXPECT_FLOAT_EQ(text->scrollOffset, 700);
    // The wheel elsewhere on the screen leaves it alone.
    Wheel(3, At({500, 0}));
    EXPECT_FLOAT_EQ(text->scrollOffset, 700);

    // A drag down pulls the text back towards its start.
    Input::SetPointerPosition(At({0, 0}));
    Input::SetButton(0, true);
    Step();
    Input::SetPointerPosition(At({0, -120}));
    Step();
    Input::SetButton(0, false);
    Step();
    EXPECT_FLOAT_EQ(text->scrollOffset, 580);
}

TEST_F(ScrollTextTest, AShortTextDoesNotMoveAndABoxThatGrewPullsItBack) {
    text->contentHeight = 200;
    Wheel(-3, At({0, 0}));
    EXPECT_FLOAT_EQ(text->scrollOffset, 0);
    text->contentHeight = 1000;
    Wheel(-100, At({0, 0}));
    ASSERT_FLOAT_EQ(text->scrollOffset, 700);
    text->GetComponent<RectTransform>()->SetSizeDelta({400, 900});
    Step();
    EXPECT_FLOAT_EQ(text->scrollOffset, 100);
}

}  // namespace
}  // namespace uitest
