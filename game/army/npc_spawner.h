// Placement of units on the battlefield grid before the battle: add mode places
// the picked unit type under the held pointer, remove mode takes units off. In a
// level the player places team A within the level's cash and unit cap; in
// sandbox mode both teams up to the sandbox caps.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace engine {
struct RaycastHit;
class Text;
class Image;
struct Sprite;
}  // namespace engine

namespace game {

class CharacterMeta;
class NPCBehaviour;

class NPCSpawner : public engine::Behaviour {
public:
    enum class UpdateGUIType { Increment = 0, Decrement = 1 };
    enum class Team { TeamA = 0, TeamB = 1 };

    engine::Ref<engine::GameObject> hintText;
    engine::Ref<engine::Transform> TeamAObjects;
    int sandboxNumberTeamA = 20;
    int countA = 0;
    engine::Ref<engine::Text> TeamA_Price;
    engine::Ref<engine::Text> TeamA_Members;
    engine::Ref<engine::GameObject> FullPanel;
    engine::Ref<engine::Transform> TeamBObjects;
    int sandboxNumberTeamB = 20;
    int countB = 0;
    engine::Ref<engine::Text> TeamB_Price;
    engine::Ref<engine::Text> TeamB_Members;
    int Mask = ~0;
    std::vector<int> LevelSpawnNumber;
    std::vector<int> LevelCash;
    engine::Ref<engine::GameObject> SandboxModeTeamA;
    engine::Ref<engine::GameObject> SandboxModeTeamsTrack;
    engine::Ref<engine::Text> InstructionForSandBox;
    engine::Ref<engine::Image> AddRemoveButton;
    std::string Place = "UI/Place";
    std::string Remove = "UI/Remove";
    bool CanAdd = true;

    void Start() override;
    void Update() override;

    void ToggleAdd();
    void CheckCount();
    void UpdateGUI(engine::Text* Price, engine::Text* TeamMembers, const CharacterMeta* MetaOfPlayer,
                   UpdateGUIType GUIType, bool SandboxMode);
    void UpdateGUI(engine::Text* Price, engine::Text* TeamMembers, Team team);
    void UpdateGUI(engine::Text* Price, engine::Text* TeamMembers, int totalAmount, int totalTeam);
    void AssignCharacterProperties(engine::GameObject* Character);
    void AddLevelCrash();
    void AddLevelCrash2();

    // The level's index into the per-level tables, or -1 (logged) when the
    // current level is outside them.
    int LevelIndex() const;
    // The bonus of AddLevelCrash2 for a level number: 100 per five levels, up to 20.
    static int LevelCashBonus(int level);

private:
    void PlaceAt(engine::Collider* hit, engine::Vector3 point);
    void RemoveAt(engine::Collider* hit);
    void ResetLevelTexts();
    // The catalogue entry a placed unit was bought as; null when unknown.
    static std::shared_ptr<CharacterMeta> MetaOf(const NPCBehaviour* unit);
};

// Reads the two numbers of a members text ("3/10"); false when it has fewer.
bool ParseMembers(const std::string& text, int& placed, int& cap);
// Reads a price text; false when it is not a whole number.
bool ParsePrice(const std::string& text, int& price);
// What a placement ray's nearest hit places through, and where the unit
// stands (`point`): the hit itself on a flat world; on a shaped field, a hit
// on the ground inside a pad counts as the pad, and the unit stands where the
// ray meets the ground.
engine::Collider* PlacementTarget(const engine::Ray& ray, const engine::RaycastHit& hit,
                                  engine::Vector3& point);

void RegisterArmyComponents();

}  // namespace game
