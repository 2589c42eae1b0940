// The picker's component types in a data template: references between the
// objects of the template and the bound button messages.
#include <gtest/gtest.h>

#include "engine/storage/settings.h"
#include "game/army/buttons_instantiate_manager.h"
#include "game/army/instantiate_buttons.h"
#include "picker_fixture.h"

namespace {

// Builds a complete army picker from two JSON templates and checks that the paths and message
// names in the text become working links between the created objects. The button template is
// registered under the name the panels ask for, the army template is instantiated on a canvas, and
// one step lets the panels fill with unit buttons. A click on a unit must then reach the stats
// panel and the shared GameManager, while a click on a tab must unlock its class, swap the panels
// and move the highlight frame.
class PickerTemplateTest : public PickerTest {};

// PriceTextBox is a path to the child below, so renaming "Price" means changing both places. The
// onClick entry has no target; the unit click in the test shows that the message still arrives.
const char* kButton = R"({
  "name": "Btn", "layer": 5,
  "components": [
    {"type": "RectTransform", "sizeDelta": [140, 140]},
    {"type": "Image"},
    {"type": "Button", "onClick": [{"method": "Onclick"}]},
    {"type": "ShowImageOnButtons", "img": "", "PriceTextBox": "Price"}
  ],
  "children": [{"name": "Price", "layer": 5, "components": [{"type": "RectTransform"}, {"type": "Text"}]}]
})";

// References are paths from the army's root. "Panels/Missing" names no child on purpose: the test
// expects it to be logged and left out.
const char* kArmy = R"({
  "name": "Army", "layer": 5,
  "components": [
    {"type": "RectTransform", "stretch": true},
    {"type": "ArmySelection", "armyClass": ["Panels/Melee", "Panels/Tanks"], "HighlightedImage": "Frame"},
    {"type": "ButtonsInstantiateManager", "AllPanels": ["Panels/Melee", "Panels/Tanks", "Panels/Missing"],
     "specification": "Stats", "Locked": "Notice"}
  ],
  "children": [
    {"name": "Tabs", "layer": 5, "components": [{"type": "RectTransform"}], "children": [
      {"name": "Tank", "layer": 5,
       "components": [{"type": "RectTransform", "anchoredPosition": [-300, 300]}, {"type": "Image"},
                      {"type": "Button", "onClick": [{"target": "", "method": "ShowClass", "arg": "Tanks"},
                                                     {"target": "", "method": "SwitchHighlighted"}]}],
       "children": [{"name": "lock", "layer": 5, "components": [{"type": "RectTransform"}]}]}
    ]},
    {"name": "Panels", "layer": 5, "components": [{"type": "RectTransform", "stretch": true}], "children": [
      {"name": "Melee", "layer": 5, "components": [{"type": "RectTransform", "stretch": true},
        {"type": "InstantiateButtons", "characterType": 1, "Prefab": "Test/UnitButton", "spacing": [150, 0]}]},
      {"name": "Tanks", "layer": 5, "active": false, "components": [{"type": "RectTransform", "stretch": true},
        {"type": "InstantiateButtons", "characterType": 3, "Prefab": "Test/UnitButton", "spacing": [150, 0]}]}
    ]},
    {"name": "Stats", "layer": 5, "components": [{"type": "RectTransform"},
      {"type": "ShowSpecificationOfArmyMan", "damage": "Stats/D", "speed": "Stats/S", "health": "Stats/H", "damageRate": "Stats/R"}],
     "children": [
      {"name": "D", "components": [{"type": "Text"}]}, {"name": "S", "components": [{"type": "Text"}]},
      {"name": "H", "components": [{"type": "Text"}]}, {"name": "R", "components": [{"type": "Text"}]}]},
    {"name": "Notice", "layer": 5, "active": false, "components": [{"type": "RectTransform"}]},
    {"name": "Frame", "layer": 5, "components": [{"type": "RectTransform"}]}
  ]
})";

// A parse failure is recorded but does not stop the caller, because an ASSERT cannot be used in a
// function that returns a value.
std::shared_ptr<engine::JsonPrefab> Parse(const char* name, const char* text) {
    engine::Json doc;
    EXPECT_TRUE(engine::ParseJson(text, doc));
    return std::make_shared<engine::JsonPrefab>(name, doc);
}

TEST_F(PickerTemplateTest, TemplateWiresPanelsButtonsAndStatsByPath) {
    // Registered before the army exists, since both panels name this template as their Prefab.
    engine::Resources::RegisterPrefab("Test/UnitButton", Parse("Test/UnitButton", kButton));
    auto armyTemplate = Parse("Test/Army", kArmy);
    SpawnAds(game::Channel::NONE);
    army = engine::Instantiate(armyTemplate.get(), MakeCanvas());
    ASSERT_NE(army, nullptr);
    Step();
    EXPECT_TRUE(engine::Debug::Contains("no class panel at 'Panels/Missing'"));

    auto* manager = army->GetComponent<game::ButtonsInstantiateManager>();
    // Three paths were listed and two resolve, so the list holds no empty slot for the missing
    // one.
    EXPECT_EQ(manager->AllPanels.size(), 2u);
    engine::Transform* melee = army->transform->Find("Panels/Melee");
    EXPECT_EQ(melee->childCount(), 6);
    ASSERT_NE(melee->Find("Unit7"), nullptr);
    EXPECT_EQ(PriceOn(melee->Find("Unit7")->gameObject), std::to_string(CoinsPrice(7, 0)));

    ASSERT_TRUE(engine::UI::Click(melee->Find("Unit7")->gameObject));
    auto* stats = army->GetComponentInChildren<game::ShowSpecificationOfArmyMan>();
    ASSERT_NE(stats, nullptr);
    // The panel has moved from the army's root to under the tapped button, so it is looked up by
    // component and not by the path "Stats". Its text references must survive that move.
    EXPECT_EQ(stats->transform()->parent(), melee->Find("Unit7"));
    ASSERT_NE(stats->damage.get(), nullptr);
    EXPECT_EQ(stats->damage.get()->text,
              game::FormatStat(game::GameMeta::GetMetaList()[7].CharacterAttributes[0].Damage));
    EXPECT_EQ(game::GameManager::Instance().PriceOfObjectToInstantiate, CoinsPrice(7, 0));

    // The tab's bound messages: the unlocking video (run at once here), then the highlight.
    engine::GameObject* tank = army->transform->Find("Tabs/Tank")->gameObject;
    ASSERT_TRUE(engine::UI::Click(tank));
    EXPECT_EQ(engine::PlayerPrefs::GetInt("Tanks"), 1);
    EXPECT_TRUE(army->transform->Find("Panels/Tanks")->gameObject->activeSelf());
    EXPECT_FALSE(melee->gameObject->activeSelf());
    EXPECT_FALSE(tank->transform->Find("lock")->gameObject->activeSelf());
    EXPECT_EQ(army->GetComponent<game::ArmySelection>()->HighlightedImage.get()->transform->parent(),
              tank->transform);

    // The result tells only that a handler took the message; the unknown panel name shows up in
    // the log alone.
    EXPECT_TRUE(army->SendMessage("ShowClass2", "Nowhere"));
    EXPECT_TRUE(engine::Debug::Contains("no class panel 'Nowhere'"));
}

}  // namespace
