/*
 * Runs the epic store around one index, `current`, which selects both the entry in `Players` and
 * the slot in the save record's EpicCharacters. OfferAt checks that the two agree and that the
 * catalogue has a price; GetPrice displays its result, and UnlockEpic asks it again before taking
 * gems. Start has to set up the session before anything is shown, because the display reads the
 * save record. PlayLevel notes the choice in GameManager and starts a coroutine that loads the
 * next scene, whose progress Update copies to the bar.
 */
#include "game/army/zuv_player_selection.h"

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "game/session/active_deactive_objects.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"
#include "game/session/save_data.h"

namespace game {

// Digits only: "29" gives 29, while "-1", " 29" and "29a" are refused before parsing. The range is
// left to ParseInt.
std::optional<int> ParseWholeNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    for (char ch : text)
        if (ch < '0' || ch > '9') return std::nullopt;
    return engine::ParseInt(text);
}

namespace {
void SetText(const engine::Ref<engine::Text>& t, const std::string& text) {
    if (auto* p = t.get()) p->text = text;
}
void Show(const engine::Ref<engine::GameObject>& g, bool on) {
    if (auto* p = g.get()) p->SetActive(on);
}
void Fill(const engine::Ref<engine::Image>& bar, int value) {
    // The stats are percentages, so 75 fills 0.75 of the bar.
    if (auto* p = bar.get()) p->SetFillAmount(static_cast<float>(value) / 100.0f);
}

// The epic unit the store may sell at `index`: its ID, its level-0 record and
// its slot in the save record. Empty, with a log line, when the entry cannot
// be sold safely (no object, a name that is no number, a row the catalogue
// lacks, no save slot or a slot of another unit).
struct Offer {
    int id = 0;
    std::shared_ptr<CharacterMeta> meta;
    // Points into the live record's EpicCharacters vector. It holds only until that vector is
    // resized or the record replaced, so an offer is fetched anew for each use and not stored.
    EpicCharacterInfo* slot = nullptr;
};
}  // namespace

// The scene object's name is the character ID, so renaming the object changes or breaks what the
// entry sells. An index out of range returns empty without a log line; the other failures are
// logged.
std::optional<int> ZUV_PlayerSelection::EntryCharacterId(int index) const {
    if (index < 0 || index >= static_cast<int>(Players.size())) return std::nullopt;
    const PlayerAttributes& entry = Players[static_cast<size_t>(index)];
    engine::GameObject* obj = entry.PlayerObject.get();
    if (!obj) {
        engine::Debug::LogError("ZUV_PlayerSelection: store entry " + std::to_string(index) + " (" +
                                entry.Name + ") has no PlayerObject in the inspector !");
        return std::nullopt;
    }
    auto id = ParseWholeNumber(obj->name);
    if (!id)
        engine::Debug::LogError("ZUV_PlayerSelection: store entry " + std::to_string(index) + " object '" +
                                obj->name + "' is not named with a character ID");
    return id;
}

// Each check guards the next step: a numeric name, a catalogue row with attributes, a save slot at
// the same index, and the same character in that slot. Only an offer that passes all four can be
// priced or bought.
static std::optional<Offer> OfferAt(const ZUV_PlayerSelection& store, int index) {
    auto id = store.EntryCharacterId(index);
    if (!id) return std::nullopt;
    Offer offer;
    offer.id = *id;
    offer.meta = GameMeta::GetCharacterMeta(*id, 0);
    if (!offer.meta || !offer.meta->CharacterAttributes) {
        engine::Debug::LogError("ZUV_PlayerSelection: no catalogue row for character " + std::to_string(*id));
        return std::nullopt;
    }
    auto& epics = SaveData::Current().EpicCharacters;
    // Only the upper bound needs testing, as EntryCharacterId has already refused a negative
    // index.
    if (index >= static_cast<int>(epics.size())) {
        engine::Debug::LogError("ZUV_PlayerSelection: the save record has no epic slot " +
                                std::to_string(index));
        return std::nullopt;
    }
    offer.slot = &epics[static_cast<size_t>(index)];
    if (offer.slot->CharacterID != *id) {
        // Selling one unit and unlocking another would take the gems for nothing.
        engine::Debug::LogError("ZUV_PlayerSelection: store entry " + std::to_string(index) +
                                " shows character " + std::to_string(*id) + " but the save slot holds " +
                                std::to_string(offer.slot->CharacterID));
        return std::nullopt;
    }
    return offer;
}

void ZUV_PlayerSelection::Start() {
    // Time scale and audio pause are engine-wide, so values left by an earlier scene would carry
    // over into the store.
    engine::Time::timeScale() = 1.0f;
    engine::AudioListener::pause() = false;
    if (auto* bar = Selection_UI.FillBar.get()) bar->SetValue(0);
    Show(Selection_UI.LoadingScreen, false);
    // Must come before the sound check and GetPlayerInfo, since both read the record it loads. The
    // listener was unpaused above, so only a record with sound off pauses it again.
    if (!GameManager::Instance().Initialized) InitializeGame();
    if (!SaveData::Current().Sound) engine::AudioListener::pause() = true;
    GetPlayerInfo();
}

void ZUV_PlayerSelection::Update() {
    WriteGems();
    // `async` is null until LoadRoutine begins the load. From 0.9 on the bar is shown full, below
    // that the raw progress: 0.45 stays 0.45.
    if (async)
        if (auto* bar = Selection_UI.FillBar.get())
            bar->SetValue(async->progress >= 0.9f ? 1.0f : async->progress);
}

// The new record is in place before LoadProgress runs, and the flag is set last. Later visits skip
// all of this, which keeps the running session's record instead of replacing it.
void ZUV_PlayerSelection::InitializeGame() {
    SaveData::Instance() = std::make_shared<SaveData>();
    ZUV_SaveLoad::LoadProgress();
    GameMeta::InitializeMetaList();
    GameManager::Instance().Initialized = true;
}

void ZUV_PlayerSelection::GetPlayerInfo() {
    // Also covers an empty store. Both arrows and the purchase are switched off, so no button acts
    // on an entry that does not exist.
    if (!EntryInRange()) {
        engine::Debug::LogError("ZUV_PlayerSelection: no store entry " + std::to_string(current) + " of " +
                                std::to_string(Players.size()));
        Show(Selection_UI.PrevBtn, false);
        Show(Selection_UI.NextBtn, false);
        SetUnlockOffered(false);
        WriteGems();
        return;
    }
    // Every object is set, not just the old and new one, so exactly the current entry is visible
    // whatever the scene had active.
    for (size_t i = 0; i < Players.size(); ++i) Show(Players[i].PlayerObject, static_cast<int>(i) == current);
    PlayerAttributes& entry = Players[static_cast<size_t>(current)];
    Fill(Selection_UI.Speed_Bar, entry.Speed);
    Fill(Selection_UI.Handling_Bar, entry.Handling);
    Fill(Selection_UI.Acceleration_Bar, entry.Acceleration);
    // Recomputed at each showing from the player's level, so a value set beforehand does not last.
    // This lock governs the play button and the info text; buying depends on the save slot's
    // `Unlock` instead.
    entry.Locked = SaveData::Current().Level < entry.LevelRequired;
    SetText(Selection_UI.InfoText, entry.Locked ? entry.Info : "");
    if (auto* play = Selection_UI.PlayBtn.get()) play->interactable = !entry.Locked;
    // Start arrives here without having called GetPrice, so the first entry gets its price now.
    // Previous and Next call GetPrice themselves just before.
    if (current == 0) {
        GetPrice();
        WriteGems();
    }
    Show(Selection_UI.PrevBtn, current != 0);
    Show(Selection_UI.NextBtn, current + 1 < static_cast<int>(Players.size()));
}

// Without a valid offer the entry appears locked, with no price, its own `Name` and a disabled
// button, so a mismatch between scene and save cannot be bought.
void ZUV_PlayerSelection::GetPrice() {
    auto offer = EntryInRange() ? OfferAt(*this, current) : std::nullopt;
    if (!offer) {
        SetText(PriceText, "");
        SetText(CharacterName, EntryInRange() ? Players[static_cast<size_t>(current)].Name : "");
        Show(LockImage, true);
        SetUnlockOffered(false);
        WriteGems();
        return;
    }
    SetText(PriceText, std::to_string(offer->meta->CharacterAttributes->GemsPrice));
    // The catalogue's shown name (巨龙, 黑暗骑士 ...), not its internal one.
    const auto& rows = GameMeta::GetMetaList();
    // The catalogue list is indexed by character ID; an ID outside it falls back to the record's
    // own name.
    SetText(CharacterName, offer->id >= 0 && offer->id < static_cast<int>(rows.size())
                               ? DisplayNameOf(rows[static_cast<size_t>(offer->id)])
                               : offer->meta->CharacterName);
    // Runs after the price was written, because for an owned unit the text "已解锁" has to replace
    // it.
    if (offer->slot->Unlock) {
        Show(LockImage, false);
        SetText(PriceText, "已解锁");
        SetUnlockOffered(false);
    } else {
        SetUnlockOffered(true);
        Show(LockImage, true);
    }
    WriteGems();
}

void ZUV_PlayerSelection::Previous() {
    // The index moves before the two calls, since both read `current`. At the first entry nothing
    // is redrawn.
    if (current <= 0) return;
    --current;
    GetPrice();
    GetPlayerInfo();
}

void ZUV_PlayerSelection::Next() {
    // The size is cast to int before comparing. With no entries, 1 >= 0 holds and the method
    // returns.
    if (current + 1 >= static_cast<int>(Players.size())) return;
    ++current;
    GetPrice();
    GetPlayerInfo();
}

void ZUV_PlayerSelection::UnlockEpic() {
    // The offer is looked up again at the tap instead of being kept from GetPrice, so the purchase
    // uses the record as it is now.
    auto offer = EntryInRange() ? OfferAt(*this, current) : std::nullopt;
    if (!offer) {
        engine::Debug::LogError("ZUV_PlayerSelection: nothing to unlock at entry " + std::to_string(current));
        return;
    }
    if (offer->slot->Unlock) {
        // Already bought: a second payment would buy nothing.
        engine::Debug::LogWarning("ZUV_PlayerSelection: character " + std::to_string(offer->id) +
                                  " is already unlocked");
        return;
    }
    SaveData& save = SaveData::Current();
    int price = offer->meta->CharacterAttributes->GemsPrice;
    // Having exactly the price is enough: 500 gems against a price of 500 goes through and leaves
    // 0.
    if (save.Gems < price) {
        Show(EnoughPanel, true);
        return;
    }
    // Writes straight into the live save record through the slot pointer. The gems are taken
    // below, before SaveProgress, so the stored record has both the unlock and the payment.
    offer->slot->Unlock = true;
    Show(LockImage, false);
    SetText(PriceText, "已解锁");
    SetUnlockOffered(false);
    save.Gems -= price;
    WriteGems();
    ZUV_SaveLoad::SaveProgress();
}

void ZUV_PlayerSelection::AddGemByAD() {
    // The callback captures nothing from this screen, so it does not rely on the store still
    // existing when the reward is granted.
    RequestAd("video", [] { GrantReward("freegem2"); });
}

void ZUV_PlayerSelection::AddGemByADInStore() {
    RequestAd("video", [] { GrantReward("freegem3"); });
}

void ZUV_PlayerSelection::PlayLevel() {
    if (loading_) return;  // one load at a time, however often the button is hit
    loading_ = true;
    GameManager& gm = GameManager::Instance();
    gm.SessionStatus = 1;
    // Counted from one: the entry at index 0 is stored as player 1.
    gm.CurrentPlayer = current + 1;
    Show(Selection_UI.LoadingScreen, true);
    engine::StartCoroutine(this, LoadRoutine());
}

engine::Coroutine ZUV_PlayerSelection::LoadRoutine() {
    // During this optional wait `async` is still null, so the loading screen is up while the bar
    // has not moved.
    if (LoadingSequence) co_await engine::WaitForSeconds(3.0f);
    async = engine::SceneManager::LoadSceneAsync(ToString(NextScene));
    // The local copy keeps the operation alive across the suspensions, even if the member is
    // assigned again.
    std::shared_ptr<engine::AsyncOperation> op = async;
    // Frame by frame: a predicate built inside the await expression is a
    // temporary that GCC's coroutines have been seen to destroy twice.
    while (!op->isDone) co_await engine::NextFrame{};
}

void ZUV_PlayerSelection::BackBtn() {
    engine::SceneManager::LoadScene(ToString(PreviousScene));
}

void ZUV_PlayerSelection::StopListener() {
    engine::AudioListener::pause() = true;
}
void ZUV_PlayerSelection::StartListener() {
    engine::AudioListener::pause() = false;
}

void ZUV_PlayerSelection::SetUnlockOffered(bool offered) {
    // Only the Button component is switched off; the object stays visible, so its text can still
    // be read.
    if (auto* g = PriceButton.get())
        if (auto* b = g->GetComponent<engine::Button>()) b->interactable = offered;
}

void ZUV_PlayerSelection::WriteGems() {
    SetText(TotalGems, std::to_string(SaveData::Current().Gems));
}

}  // namespace game
