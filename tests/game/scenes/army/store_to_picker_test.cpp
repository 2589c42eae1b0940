// An epic unit unlocked in the store is offered by the battle scene's picker
// and becomes the pick, with the shipped catalogue and unit templates.
#include <string>

#include "game/army/army_picker_builder.h"
#include "game/army/show_image_on_buttons.h"
#include "game/army/zuv_player_selection.h"
#include "game/scenes/connect_game.h"
#include "meta_fixture.h"

namespace meta_test {
namespace {

class StoreToPickerTest : public MetaTest {
protected:
    void SetUp() override {
        MetaTest::SetUp();
        game::RegisterPicker();
        game::ConnectGame();
        engine::Resources::SetContentDir(ARMYBATTLE_CONTENT_DIR);
        engine::Resources::ClearCache();
        game::GameMeta::ResetForTests();
        std::filesystem::remove(game::ZUV_SaveLoad::GetSavePath());
        StartSession();
    }
    // The picker's epic button of `id`, with the epic panel open.
    static game::ShowImageOnButtons* EpicButton(int id) {
        engine::GameObject* epic =
            engine::GameObject::FindIncludingInactive("Army")->transform->Find("Panels/Epic")->gameObject;
        epic->SetActive(true);
        Step();
        for (auto* b : epic->GetComponentsInChildren<game::ShowImageOnButtons>(true))
            if (b->characterId == id) return b;
        return nullptr;
    }
};

TEST_F(StoreToPickerTest, UnlockedEpicCanBePickedInTheNextBattle) {
    SetGems(600);  // the price of the first epic unit, 29
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("PlayerSelection"));
    Step();
    auto* store = engine::GameObject::Find("ZUV_PlayerSelection")->GetComponent<game::ZUV_PlayerSelection>();
    ASSERT_EQ(store->Players.size(), 6u);
    EXPECT_EQ(store->Players[0].PlayerObject->name, "29");
    store->UnlockEpic();
    ASSERT_EQ(Save().Gems, 0);

    engine::SceneManager::Register("PickerOnly", [] { game::BuildArmyPicker(MakeCanvas()); });
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("PickerOnly"));
    Step();
    game::ShowImageOnButtons* dragon = EpicButton(29);
    game::ShowImageOnButtons* knight = EpicButton(30);
    ASSERT_NE(dragon, nullptr);
    ASSERT_NE(knight, nullptr);
    EXPECT_EQ(dragon->PriceTextBox->text, "400");
    EXPECT_EQ(knight->PriceTextBox->text, "未解锁");
    dragon->Onclick();
    game::GameManager& gm = game::GameManager::Instance();
    ASSERT_NE(gm.MetaOfPlayer, nullptr);
    EXPECT_EQ(gm.MetaOfPlayer->CharacterName, "Dragon");
    EXPECT_EQ(gm.PriceOfObjectToInstantiate, 400);
    EXPECT_NE(gm.Prefab_to_Instantiate, nullptr);
}

}  // namespace
}  // namespace meta_test
