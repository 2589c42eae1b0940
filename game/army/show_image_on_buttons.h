// One unit button of the picker: shows the unit's icon and price (or the locked
// mark of an epic unit) and makes the pick when tapped.
#pragma once

#include <string>

#include "engine/core/json.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "engine/ui/graphic.h"

namespace game {

class ShowSpecificationOfArmyMan;

// Character IDs below this are regular units, from it on epic units.
inline constexpr int kFirstEpicCharacterId = 29;
// The stats panel and the locked notice hang under the tapped button, as
// strips whose top left corner is this far from the button's centre: its lower
// left corner (unit buttons are 140 units square) and a small gap. That keeps
// them in the band between the picker and the placement grid; a panel 270
// units down covered the grid the player was about to place on.
inline constexpr float kUnitButtonSide = 140.0f;
inline constexpr engine::Vector3 kPanelUnderButton{-kUnitButtonSide * 0.5f, -kUnitButtonSide * 0.5f - 8.0f,
                                                   0};

class ShowImageOnButtons : public engine::Behaviour {
public:
    const engine::Sprite* picture = nullptr;
    engine::Ref<engine::Image> img;
    int characterId = 0;
    // The level the button offers: the player's for a regular unit, 0 for epic.
    int UpgradeId = 0;
    // Epic buttons: position in the save record's EpicCharacters.
    int x = 0;
    engine::Ref<ShowSpecificationOfArmyMan> specification;
    engine::Ref<engine::GameObject> Locked;
    engine::Ref<engine::Text> PriceTextBox;
    // Desktop additions: the unit's shown name, and the frame lit on the
    // button of the current pick.
    engine::Ref<engine::Text> NameTextBox;
    engine::Ref<engine::GameObject> PickedMark;

    // Shows the icon and, once, the price or "未解锁".
    void Start() override;
    // The tap: shows the stats panel and makes the pick, or the locked notice.
    void Onclick();

    // A template's button binds "Onclick".
    bool OnMessage(const std::string& method, const std::string& arg) override;

    // Template form: "img" and "PriceTextBox" name objects of the button.
    void FromJson(const engine::Json& j, const engine::PrefabContext& ctx);
    void Awake() override;

private:
    engine::Ref<engine::GameObject> imgObj_, priceObj_;
};

// Whether EpicCharacters[x] of the current save record is unlocked; an entry
// that is not there counts as locked.
bool EpicUnlocked(int x);

}  // namespace game
