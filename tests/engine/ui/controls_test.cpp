/*
 * Drives sliders, toggles, menus built from JSON and the event type through setters and simulated
 * pointer gestures. The control tests put an element on a canvas, add the control, collect its
 * notifications in a local vector and compare that with the expected sequence, so a missing report
 * and a surplus one both fail. The template tests parse a JSON document, wrap it in a prefab,
 * instantiate it and then inspect or click the objects that result.
 */
#include <cmath>

#include "engine/core/prefab.h"
#include "ui_fixture.h"

using namespace uitest;

namespace {

TEST_F(UITest, SliderClampsAndRoundsAndReportsOnlyChanges) {
    GameObject* canvas = MakeCanvas("Canvas");
    auto* s = MakeElement("Quality", canvas, {0, 0}, {400, 40})->AddComponent<Slider>();
    std::vector<float> seen;
    s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    // The listener is already attached, so the expected list also shows that setting the range and
    // turning on rounding report nothing here.
    s->SetMaxValue(2);
    s->SetWholeNumbers(true);

    struct Case {
        float in, value;
    };
    // The inputs run in order on one slider, so each starts from the value before it. 1.4 rounds
    // to 1 and 1.6 to 2, both reported; 1.9 and 7 stay at 2; -3 clamps to 0, reported; 0.4 and NAN
    // stay at 0. Infinity also gives 0, not the maximum, and the final 1 is reported.
    const Case cases[] = {
        {1.4f, 1}, {1.6f, 2}, {1.9f, 2}, {7.0f, 2}, {-3.0f, 0}, {0.4f, 0}, {NAN, 0}, {INFINITY, 0}, {1.0f, 1},
    };
    for (const auto& c : cases) {
        s->SetValue(c.in);
        EXPECT_EQ(s->value(), c.value) << c.in;
    }
    // Only real changes were reported: 1, 2, 0, 1.
    EXPECT_EQ(seen, (std::vector<float>{1, 2, 0, 1}));

    // Narrowing the range pulls the value in and says so.
    s->SetValue(2);
    seen.clear();
    s->SetMaxValue(1);
    EXPECT_EQ(s->value(), 1);
    EXPECT_EQ(seen, (std::vector<float>{1}));
    s->SetValueWithoutNotify(0);
    EXPECT_EQ(s->value(), 0);
    // The count is still the one left by the narrowing, so the silent setter changed the value
    // without reaching the listener.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(UITest, SliderFollowsThePointer) {
    GameObject* canvas = MakeCanvas("Canvas");
    GameObject* g = MakeElement("Volume", canvas, {0, 0}, {400, 40});
    // The image is what the pointer hits; the slider needs a raycast target to receive the press.
    g->AddComponent<Image>();
    auto* s = g->AddComponent<Slider>();
    s->SetMaxValue(10);
    // The element is 400 wide and centred, so it spans -200 to 200, and x = 100 gives (100 + 200)
    // / 400 = 0.75 of the maximum 10.
    Press(At({100, 0}));  // three quarters along
    EXPECT_NEAR(s->value(), 7.5f, 1e-4f);
    Hover(At({-200, 0}));  // dragged to the left end
    EXPECT_NEAR(s->value(), 0.0f, 1e-4f);
    Release(At({-200, 0}));
    // If the drag were still alive, x = 150 would set 350 / 400 * 10 = 8.75.
    Hover(At({150, 0}));  // released: no more dragging
    EXPECT_NEAR(s->value(), 0.0f, 1e-4f);
}

TEST_F(UITest, ToggleFiresOnlyOnChange) {
    GameObject* canvas = MakeCanvas("Canvas");
    GameObject* g = MakeElement("Sound", canvas, {0, 0}, {60, 60});
    g->AddComponent<Image>();
    auto* t = g->AddComponent<Toggle>();
    GameObject* check = MakeElement("Check", g, {0, 0}, {40, 40});
    auto* mark = check->AddComponent<Image>();
    // The mark lies over the centre of the toggle, so it is kept out of hit testing and the tap
    // lands on the toggle's own image.
    mark->raycastTarget = false;
    t->graphic = mark;
    std::vector<bool> seen;
    t->onValueChanged.AddListener([&](bool on) { seen.push_back(on); });
    ASSERT_TRUE(t->isOn());
    // The toggle starts on, so this is no change and must stay silent.
    t->SetIsOn(true);
    EXPECT_TRUE(seen.empty());
    t->SetIsOn(false);
    t->SetIsOn(false);
    EXPECT_EQ(seen, (std::vector<bool>{false}));
    // The mark is shown and hidden through its canvas alpha; its object stays active.
    EXPECT_EQ(mark->canvasAlpha, 0.0f);
    Tap(At({0, 0}));
    EXPECT_TRUE(t->isOn());
    EXPECT_EQ(mark->canvasAlpha, 1.0f);
    t->SetIsOnWithoutNotify(false);
    // The true came from the tap; the silent switch back to off adds nothing.
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    t->interactable = false;
    Tap(At({0, 0}));
    EXPECT_FALSE(t->isOn());
}

// A receiver of template-bound clicks.
struct Receiver : Behaviour {
    std::vector<std::string> got;
    bool OnMessage(const std::string& method, const std::string& arg) override {
        // Returning false tells the sender that this method is not handled here, so only ShowPanel
        // calls are recorded.
        if (method != "ShowPanel") return false;
        got.push_back(arg);
        return true;
    }
};

TEST_F(UITest, TemplateBuildsAWorkingMenu) {
    // The template refers to the component by this name, so it must be registered before the
    // prefab is instantiated.
    ComponentFactory::RegisterType<Receiver>("TestReceiver");
    Json doc;
    ASSERT_TRUE(ParseJson(R"({
      "name": "MenuCanvas", "layer": 5,
      "components": [
        {"type": "RectTransform"}, {"type": "Canvas", "sortingOrder": 3},
        {"type": "CanvasScaler", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
        {"type": "TestReceiver"}
      ],
      "children": [
        {"name": "Shop", "layer": 5, "components": [
           {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
            "anchoredPosition": [30, 30], "sizeDelta": [300, 120]},
           {"type": "Image", "color": [0.2, 0.4, 0.8, 1]},
           {"type": "Button", "onClick": [{"target": "", "method": "ShowPanel", "arg": "Upgrade"}]}
         ],
         "children": [
           {"name": "Label", "layer": 5, "components": [
              {"type": "RectTransform", "stretch": true},
              {"type": "Text", "text": "商店", "fontSize": 40, "alignment": "MiddleCenter"}
           ]}
         ]},
        {"name": "Locked", "layer": 5, "active": false, "components": [
           {"type": "RectTransform", "sizeDelta": [50, 50]}, {"type": "Image"}, {"type": "Button"}
         ]}
      ]
    })",
                          doc));
    JsonPrefab prefab("MenuCanvas", doc);
    GameObject* root = Instantiate(&prefab);
    ASSERT_NE(root, nullptr);
    auto* receiver = root->GetComponent<Receiver>();
    ASSERT_NE(receiver, nullptr);

    EXPECT_TRUE(UI::Click("Shop"));
    // The binding on the button reaches the receiver one level up, on the root, and passes arg
    // through as a string.
    EXPECT_EQ(receiver->got, (std::vector<std::string>{"Upgrade"}));

    auto dump = UI::Dump();
    // The returned pointers point into dump, so they are good only while dump is alive and
    // unchanged.
    auto find = [&](const std::string& name) -> const UIElementInfo* {
        for (auto& e : dump)
            if (e.name == name) return &e;
        return nullptr;
    };
    const UIElementInfo* shop = find("Shop");
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->path, "MenuCanvas/Shop");
    EXPECT_EQ(shop->type, "Button");
    // The button has no text of its own; this comes from the Label child.
    EXPECT_EQ(shop->text, "商店");
    EXPECT_TRUE(shop->active);
    EXPECT_TRUE(shop->interactable);
    // The 1280x720 screen against the 1920x1080 reference scales by 2/3: 30 becomes 20, 300
    // becomes 200 and 120 becomes 80.
    ExpectRect(shop->rect, 20, 20, 200, 80);
    const UIElementInfo* locked = find("Locked");
    // Inactive objects are still listed in the dump, marked as neither active nor interactable.
    ASSERT_NE(locked, nullptr);
    EXPECT_FALSE(locked->active);
    EXPECT_FALSE(locked->interactable);
    EXPECT_FALSE(UI::Click("Locked"));
}

TEST_F(UITest, BrokenTemplateFieldsAreRefusedQuietly) {
    Json doc;
    // The text is well-formed JSON and only the field values are wrong, so parsing succeeds and it
    // is the component loading that has to cope.
    ASSERT_TRUE(ParseJson(R"({
      "name": "C", "layer": 5,
      "components": [
        {"type": "RectTransform", "anchorMin": "left", "sizeDelta": [1]},
        {"type": "Canvas", "sortingOrder": "top"},
        {"type": "Slider", "minValue": "x", "maxValue": 5, "value": 9, "wholeNumbers": 1},
        {"type": "Button", "onClick": [{"target": "Nope", "method": "X"}, {"arg": "no method"}, 7]},
        {"type": "Text", "fontSize": -4, "alignment": 12},
        {"type": "Image", "fillAmount": 4, "imageType": "Filled", "sprite": 3}
      ]
    })",
                          doc));
    JsonPrefab prefab("C", doc);
    GameObject* root = Instantiate(&prefab);
    ASSERT_NE(root, nullptr);
    // The maximum of 5 is accepted although minValue beside it is a string, and the value 9 is
    // then clamped to 5.
    EXPECT_EQ(root->GetComponent<Slider>()->value(), 5.0f);
    // A font size of -4 is raised to 1, and below a fill amount of 4 is cut to 1.
    EXPECT_EQ(root->GetComponent<Text>()->fontSize, 1);
    ASSERT_NE(root->GetComponent<Image>(), nullptr);
    EXPECT_EQ(root->GetComponent<Image>()->fillAmount(), 1.0f);
    EXPECT_EQ(root->GetComponent<Image>()->type, Image::Type::Filled);
    EXPECT_TRUE(Debug::Contains("onClick target 'Nope' not found"));
    EXPECT_TRUE(root->GetComponent<Button>()->Press());  // no bindings left, still clicks
}

TEST(UIEventTest, ListenersAddedWhileFiringWaitForTheNextTime) {
    Event<int> ev;
    std::vector<int> got;
    int h = ev.AddListener([&](int v) {
        got.push_back(v);
        ev.AddListener([&](int w) { got.push_back(100 + w); });
    });
    // The first listener records 1 and adds a second one, which must not run within the same
    // Invoke. With the first removed, Invoke(2) runs just the added one, which records 100 + 2.
    ev.Invoke(1);
    EXPECT_EQ(got, (std::vector<int>{1}));
    ev.RemoveListener(h);
    ev.Invoke(2);
    EXPECT_EQ(got, (std::vector<int>{1, 102}));
    EXPECT_EQ(ev.AddListener(nullptr), 0);
    ev.RemoveAllListeners();
    EXPECT_EQ(ev.GetListenerCount(), 0);
}

}  // namespace
