// The epic unit store ("PlayerSelection"): shows the epic units one at a time,
// unlocks the one on show for its gems, offers gems for rewarded ads and
// starts a level behind a loading screen.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "game/army/player_attributes.h"
#include "game/army/selection_elements.h"
#include "game/session/scenes.h"

namespace engine {
class Text;
}

namespace game {

class ZUV_PlayerSelection : public engine::Behaviour {
public:
    Scenes PreviousScene = Scenes::MainMenu;
    Scenes NextScene = Scenes::GamePlay;
    Selection_Elements Selection_UI;
    engine::Ref<engine::GameObject> PriceButton;  // the unlock button
    engine::Ref<engine::Text> PriceText;
    engine::Ref<engine::Text> CharacterName;
    engine::Ref<engine::GameObject> LockImage;
    engine::Ref<engine::Text> TotalGems;
    engine::Ref<engine::GameObject> EnoughPanel;
    std::vector<PlayerAttributes> Players;
    bool LoadingSequence = false;
    std::shared_ptr<engine::AsyncOperation> async;
    int current = 0;

    void Start() override;
    void Update() override;

    void InitializeGame();
    void GetPlayerInfo();
    void GetPrice();
    void Previous();
    void Next();
    void UnlockEpic();
    void AddGemByAD();
    void AddGemByADInStore();
    void PlayLevel();
    void BackBtn();
    void StopListener();
    void StartListener();

    // The character ID an entry's object is named with; empty (with a log
    // line naming the entry) when the object is missing or its name is not a
    // whole number.
    std::optional<int> EntryCharacterId(int index) const;

private:
    engine::Coroutine LoadRoutine();
    bool EntryInRange() const { return current >= 0 && current < static_cast<int>(Players.size()); }
    void SetUnlockOffered(bool offered);
    void WriteGems();
    bool loading_ = false;
};

// Strict whole number: decimal digits only, within int range.
std::optional<int> ParseWholeNumber(const std::string& text);

}  // namespace game
