/*
 * Drives taps, presses, hovers and releases through the UI and checks which button, if any,
 * receives the click. A test builds a canvas with elements, turns canvas coordinates measured from
 * the centre into a pointer position with At, and reads a click counter that the button raises. A
 * click needs a press and a release on the same button, and the topmost raycast target under the
 * pointer decides who gets it. UI::Click follows the same rules from code and logs why it refused.
 * Selection, the current EventSystem and the button tint are checked against the same pointer
 * events.
 */
#include "ui_fixture.h"

using namespace uitest;

namespace {

TEST_F(UITest, TapOnInteractableButtonClicksItOnce) {
    GameObject* canvas = MakeCanvas("Canvas");
    int clicks = 0;
    MakeButton("Play", canvas, {0, 0}, {200, 80}, &clicks);
    Tap(At({0, 0}));
    EXPECT_EQ(clicks, 1);
    // Idle frames after the tap must not repeat the click.
    Step(5);
    EXPECT_EQ(clicks, 1);
    // Press and release over separate frames is a click too.
    Press(At({50, 10}));
    // The count is still 1 because a press alone is no click; the release completes it. The point
    // (50, 10) lies inside the button, which reaches 100 to each side and 40 up and down.
    EXPECT_EQ(clicks, 1);
    Release(At({50, 10}));
    EXPECT_EQ(clicks, 2);
}

// Things that must keep a tap from clicking the button under the pointer.
struct BlockCase {
    const char* name;
    // Gets both objects so that a case can block the click at the button or higher up; the lambdas
    // capture nothing, which lets them convert to this plain function pointer.
    void (*setup)(GameObject* canvas, Button* button);
};

TEST_F(UITest, BlockedButtonsDoNotClick) {
    const BlockCase cases[] = {
        {"button not interactable", [](GameObject*, Button* b) { b->interactable = false; }},
        {"group above not interactable",
         [](GameObject* canvas, Button*) { canvas->AddComponent<CanvasGroup>()->interactable = false; }},
        {"group on the button not interactable",
         [](GameObject*, Button* b) { b->gameObject->AddComponent<CanvasGroup>()->interactable = false; }},
        {"not on the UI layer", [](GameObject*, Button* b) { b->gameObject->SetLayer(0); }},
        {"button disabled", [](GameObject*, Button* b) { b->SetEnabled(false); }},
        {"object inactive", [](GameObject*, Button* b) { b->gameObject->SetActive(false); }},
        {"canvas disabled",
         [](GameObject* canvas, Button*) { canvas->GetComponent<Canvas>()->SetEnabled(false); }},
        {"graphic is no raycast target",
         [](GameObject*, Button* b) { b->GetComponent<Image>()->raycastTarget = false; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty scene, or the canvas and button of the case before would
        // still be there to take the tap.
        Engine::Get().Reset();
        GameObject* canvas = MakeCanvas("Canvas");
        int clicks = 0;
        Button* b = MakeButton("B", canvas, {0, 0}, {200, 80}, &clicks);
        c.setup(canvas, b);
        Tap(At({0, 0}));
        EXPECT_EQ(clicks, 0);
        // A click from code has to refuse as well, or a scripted run could press buttons that a
        // player cannot.
        EXPECT_FALSE(UI::Click(b->gameObject));
        EXPECT_EQ(clicks, 0);
    }
}

TEST_F(UITest, TopmostOfOverlappingButtonsGetsTheClick) {
    // Later sibling draws on top.
    {
        GameObject* canvas = MakeCanvas("Canvas");
        int under = 0, over = 0;
        MakeButton("Under", canvas, {0, 0}, {200, 200}, &under);
        // Under spans x from -100 to 100 and Over from -50 to 150, so x = 20 hits both and x = -90
        // hits Under alone.
        MakeButton("Over", canvas, {50, 0}, {200, 200}, &over);
        Tap(At({20, 0}));
        EXPECT_EQ(under, 0);
        EXPECT_EQ(over, 1);
        Tap(At({-90, 0}));  // only the lower one is there
        EXPECT_EQ(under, 1);
        EXPECT_EQ(over, 1);
    }
    Engine::Get().Reset();
    // A higher sortingOrder wins even when its canvas was made first.
    {
        GameObject* high = MakeCanvas("High", 10);
        // Low is made second, so creation order alone would put it on top; the order 10 against 0
        // has to decide.
        GameObject* low = MakeCanvas("Low", 0);
        int h = 0, l = 0;
        MakeButton("H", high, {0, 0}, {100, 100}, &h);
        MakeButton("L", low, {0, 0}, {100, 100}, &l);
        Tap(At({0, 0}));
        EXPECT_EQ(h, 1);
        EXPECT_EQ(l, 0);
        // With -1 against 0 the canvases swap places, and the next tap must already see the new
        // order.
        high->GetComponent<Canvas>()->sortingOrder = -1;
        Tap(At({0, 0}));
        EXPECT_EQ(h, 1);
        EXPECT_EQ(l, 1);
    }
}

TEST_F(UITest, PlainPanelOnTopSwallowsTheTap) {
    GameObject* canvas = MakeCanvas("Canvas");
    int clicks = 0;
    Button* b = MakeButton("B", canvas, {0, 0}, {100, 100}, &clicks);
    GameObject* panel = MakeElement("Panel", canvas, {0, 0}, {400, 400});
    // The panel has an Image but no Button, and its 400 by 400 area hides the whole button. Being
    // a raycast target is enough to stop the tap.
    panel->AddComponent<Image>();
    Tap(At({0, 0}));
    EXPECT_EQ(clicks, 0);
    // Naming the button directly does not bypass the panel: the click is tested at the button's
    // place and the log names what covers it.
    EXPECT_FALSE(UI::Click(b->gameObject));
    EXPECT_TRUE(Debug::Contains("covered by 'Panel'"));
    // A group that lets rays through uncovers the button.
    panel->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    Tap(At({0, 0}));
    EXPECT_EQ(clicks, 1);
}

// A spans x from -250 to -150 and B from 150 to 250, so the hover at 0 is off both buttons. The
// click depends on where the press and the release happen, not on the path between them.
TEST_F(UITest, PressOnOneButtonAndReleaseOnAnotherClicksNeither) {
    GameObject* canvas = MakeCanvas("Canvas");
    int a = 0, b = 0;
    MakeButton("A", canvas, {-200, 0}, {100, 100}, &a);
    MakeButton("B", canvas, {200, 0}, {100, 100}, &b);
    Press(At({-200, 0}));
    Hover(At({0, 0}));
    Release(At({200, 0}));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    // Leaving and coming back before the release still clicks.
    Press(At({-200, 0}));
    Hover(At({0, 0}));
    Release(At({-200, 0}));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    // A release on a button after a press on empty space clicks nothing.
    Press(At({0, 300}));
    Release(At({200, 0}));
    EXPECT_EQ(b, 0);
}

TEST_F(UITest, PointerOverUIOnlyOverRaycastTargetsOfTheUILayer) {
    GameObject* canvas = MakeCanvas("Canvas");
    MakeButton("B", canvas, {0, 0}, {100, 100}, nullptr);
    GameObject* label = MakeElement("Label", canvas, {300, 0}, {100, 100});
    // The Text keeps its default settings and must let the pointer through, unlike the Image
    // below, which is ruled out by its layer.
    label->AddComponent<Text>()->text = "not a target";
    GameObject* world = MakeElement("WorldImage", canvas, {-300, 0}, {100, 100});
    world->AddComponent<Image>();
    world->SetLayer(0);
    auto* es = CreateGameObject("EventSystem")->AddComponent<EventSystem>();
    ASSERT_EQ(EventSystem::current(), es);

    struct Probe {
        Vector2 at;
        bool over;
    };
    // The button reaches 50 units from the centre, so (49, 49) is just inside its corner. The last
    // two probes sit on the label and on the image outside the UI layer.
    const Probe probes[] = {{At({0, 0}), true},
                            {At({49, 49}), true},
                            {At({0, 200}), false},
                            {At({300, 0}), false},
                            {At({-300, 0}), false}};
    for (const auto& p : probes) {
        SCOPED_TRACE(testing::Message() << p.at.x << "," << p.at.y);
        Hover(p.at);
        EXPECT_EQ(UI::IsPointerOverGameObject(), p.over);
        EXPECT_EQ(EventSystem::current()->IsPointerOverGameObject(), p.over);
    }
}

TEST_F(UITest, ClickByNameTapsThroughTheEventSystem) {
    GameObject* canvas = MakeCanvas("Canvas");
    int clicks = 0;
    Button* b = MakeButton("Start", canvas, {100, -50}, {120, 60}, &clicks);
    EXPECT_TRUE(UI::Click("Start"));
    // A slash path names the object through its parents, and the bare name works too.
    EXPECT_TRUE(UI::Click("Canvas/Start"));
    EXPECT_EQ(clicks, 2);

    b->gameObject->SetActive(false);
    // Emptied so that the message found below must come from the refusals that follow.
    Debug::ClearLog();
    EXPECT_FALSE(UI::Click("Start"));
    EXPECT_FALSE(UI::Click(b->gameObject));
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(Debug::Contains("'Start' is not active"));

    EXPECT_FALSE(UI::Click("NoSuchButton"));
    EXPECT_TRUE(Debug::Contains("no object named 'NoSuchButton'"));
    // The cast picks the GameObject overload over the one that takes a name; a null object is
    // refused, not followed.
    EXPECT_FALSE(UI::Click(static_cast<GameObject*>(nullptr)));
}

TEST_F(UITest, ClickOnALabelInsideAButtonClicksTheButton) {
    GameObject* canvas = MakeCanvas("Canvas");
    int clicks = 0;
    Button* b = MakeButton("Buy", canvas, {0, 0}, {200, 80}, &clicks);
    // The label covers the whole button and has no Button of its own, so the click has to end at
    // its parent.
    GameObject* label = MakeElement("Label", b->gameObject, {0, 0}, {200, 80});
    label->AddComponent<Text>()->text = "购买";
    EXPECT_TRUE(UI::Click(label));
    EXPECT_EQ(clicks, 1);
}

TEST_F(UITest, ListenerThatDestroysItsButtonIsSafe) {
    GameObject* canvas = MakeCanvas("Canvas");
    int later = 0;
    Button* b = MakeButton("Close", canvas, {0, 0}, {100, 100}, nullptr);
    GameObject* obj = b->gameObject;
    // The destroying listener is added first, so the counter shows that the rest of the list still
    // runs after the button's object has been given up. It captures the object pointer, not the
    // local Button.
    b->onClick.AddListener([obj] { Object::Destroy(obj); });
    b->onClick.AddListener([&later] { ++later; });
    Tap(At({0, 0}));
    EXPECT_EQ(later, 1);  // listeners of one click all run
    // Gives the destruction time to finish. The lookup includes inactive objects, so a button that
    // was merely switched off would still be found.
    Step(2);
    EXPECT_EQ(GameObject::FindIncludingInactive("Close"), nullptr);
    Tap(At({0, 0}));
    EXPECT_EQ(later, 1);
}

TEST_F(UITest, PressSelectsAndEmptyPressDeselects) {
    GameObject* canvas = MakeCanvas("Canvas");
    auto* es = CreateGameObject("EventSystem")->AddComponent<EventSystem>();
    Button* b = MakeButton("B", canvas, {0, 0}, {100, 100}, nullptr);
    Tap(At({0, 0}));
    EXPECT_EQ(es->currentSelectedGameObject(), b->gameObject);
    Tap(At({400, 300}));
    EXPECT_EQ(es->currentSelectedGameObject(), nullptr);
    es->SetSelectedGameObject(b->gameObject);
    EXPECT_EQ(UI::SelectedGameObject(), b->gameObject);
    Object::Destroy(b->gameObject);
    // The selection is read after a frame, once the destroyed object is gone; it must become null
    // and not keep a dangling pointer.
    Step();
    EXPECT_EQ(UI::SelectedGameObject(), nullptr);
}

TEST_F(UITest, EventSystemCurrentHandsOverWhenReplaced) {
    auto* first = CreateGameObject("ES1")->AddComponent<EventSystem>();
    auto* second = CreateGameObject("ES2")->AddComponent<EventSystem>();
    EXPECT_EQ(EventSystem::current(), first);
    Object::Destroy(first->gameObject);
    // No Step comes between: the second system must take over as soon as the first is destroyed,
    // and the first stays current until then.
    EXPECT_EQ(EventSystem::current(), second);
    second->gameObject->SetActive(false);
    EXPECT_EQ(EventSystem::current(), nullptr);
}

TEST_F(UITest, ButtonTintFollowsPointerState) {
    GameObject* canvas = MakeCanvas("Canvas");
    Button* b = MakeButton("B", canvas, {0, 0}, {100, 100}, nullptr);
    b->colors.pressedColor = Color::red();
    b->colors.highlightedColor = Color::green();
    Hover(At({0, 0}));
    EXPECT_EQ(b->CurrentTint(), Color::green());
    Press(At({0, 0}));
    EXPECT_TRUE(b->isPressed());
    EXPECT_EQ(b->CurrentTint(), Color::red());
    Release(At({0, 0}));
    // The pointer has to leave before the normal colour returns. Disabled ranks above the pointer
    // state, and pressed above highlighted.
    Hover(At({500, 300}));
    EXPECT_EQ(b->CurrentTint(), b->colors.normalColor);
    b->interactable = false;
    EXPECT_EQ(b->CurrentTint(), b->colors.disabledColor);
}

}  // namespace
