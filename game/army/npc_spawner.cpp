/*
 * Runs the placement phase: each frame before the battle it casts a ray under the pointer and,
 * while the button is held, either places the picked unit on a team's pad or takes a unit off. The
 * price and members texts are more than display: their numbers are parsed, changed and written
 * back, so they hold the remaining cash and must stay in a readable form. The counters countA and
 * countB run beside them and enforce the caps. A placed unit keeps the upgrade level it was bought
 * at, which lets a later removal find its price.
 */
#include "game/army/npc_spawner.h"

#include <cctype>
#include <climits>

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/core/prefab.h"
#include "engine/core/resources.h"
#include "engine/physics/physics.h"
#include "engine/physics/terrain.h"
#include "engine/physics/terrain_collider.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/view/camera.h"
#include "game/ads/ad_scheduler.h"
#include "game/ads/sdk_manager.h"
#include "game/army/game_meta_demo.h"
#include "game/battle/npc_behaviour.h"
#include "game/battle/npc_movement.h"
#include "game/session/game_manager.h"
#include "game/session/game_meta.h"

namespace game {

using engine::Debug::Log;
using engine::Debug::LogError;
using engine::Debug::LogWarning;

namespace {

// Clamped so a text edited to a huge number can never overflow the arithmetic.
bool ParseInt(const std::string& digits, int& out) {
    // Takes bare digits, so a sign or a space fails here. More than ten digits cannot fit an int
    // and are refused before conversion; on failure `out` keeps its value.
    if (digits.size() > 10) return false;
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    std::optional<int> v = engine::ParseInt(digits);
    if (v) out = *v;
    return v.has_value();
}

std::string TextOf(const engine::Text* t) {
    return t ? t->text : std::string();
}

// Height is ignored and the edges count as inside, so ground above or below the pad still matches.
bool InFootprint(const engine::Bounds& b, engine::Vector3 p) {
    return p.x >= b.min().x && p.x <= b.max().x && p.z >= b.min().z && p.z <= b.max().z;
}

// Pads and units are told apart by layer: a pad is a trigger with a team tag that lies on neither
// team's unit layer nor the UI layer.
bool IsPad(const engine::Collider* c) {
    if (!c || !c->isTrigger() || !c->gameObject) return false;
    int layer = c->gameObject->layer();
    return (c->gameObject->CompareTag("TeamA") || c->gameObject->CompareTag("TeamB")) &&
           layer != kTeamALayer && layer != kTeamBLayer && layer != engine::kUILayer;
}

// The pad whose footprint holds `p`, found straight above or below it.
engine::Collider* PadAt(engine::Vector3 p) {
    // Starts 500 above the point and runs 1000 down, so it covers pads from 500 above to 500 below
    // it.
    engine::Ray down{{p.x, p.y + 500, p.z}, {0, -1, 0}};
    for (const engine::RaycastHit& h : engine::Physics::RaycastAll(down, 1000))
        if (IsPad(h.collider)) return h.collider;
    return nullptr;
}
}  // namespace

engine::Collider* PlacementTarget(const engine::Ray& ray, const engine::RaycastHit& hit,
                                  engine::Vector3& point) {
    // This default stands for a flat world, for a hit without a collider and for a hit that is
    // neither ground nor pad.
    point = hit.point;
    if (!engine::TerrainField::Active() || !hit.collider) return hit.collider;
    // Over a shaped field a hill may rise through a pad, and a hollow may
    // sink below it: ground inside a pad counts as the pad, and the unit goes
    // where the ray meets the ground.
    if (dynamic_cast<const engine::TerrainCollider*>(hit.collider)) {
        // The ground was hit first, perhaps because a hill covers the pad. Without a pad here the
        // ground itself is returned, which PlaceAt turns down unless it carries a team tag.
        engine::Collider* pad = PadAt(hit.point);
        return pad ? pad : hit.collider;
    }
    if (!IsPad(hit.collider)) return hit.collider;
    engine::Bounds b = hit.collider->bounds();
    // The pad was hit first, so follow the same ray on to the ground behind it.
    for (const engine::RaycastHit& h : engine::Physics::RaycastAll(ray)) {
        if (!dynamic_cast<const engine::TerrainCollider*>(h.collider)) continue;
        // A slanted ray may reach the ground beyond the pad's edge. The unit then keeps the x and
        // z of the pad hit and takes the ground height there, so it cannot land outside the pad it
        // was aimed at.
        if (InFootprint(b, h.point))
            point = h.point;
        else
            point.y = engine::TerrainField::GroundAt(point.x, point.z);
        return hit.collider;
    }
    // The ray meets no ground at all, so drop the pad hit to the ground height at the same x and
    // z.
    point.y = engine::TerrainField::GroundAt(point.x, point.z);
    return hit.collider;
}

bool ParseMembers(const std::string& text, int& placed, int& cap) {
    // Split on runs of non-digits; the first two pieces are the count and the cap.
    std::vector<std::string> pieces;
    // Every non-digit closes a piece: "3/10" gives "3" and "10", while "3 / 10" gives "3", two
    // empty pieces and "10".
    std::string cur;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            cur += c;
        } else {
            pieces.push_back(cur);
            cur.clear();
        }
    }
    pieces.push_back(cur);
    // Runs of separators give empty pieces in between; keep the leading one only.
    std::vector<std::string> parts;
    // Keeping an empty first piece holds the count's position: in "/10" the 10 stays second and is
    // not mistaken for the count.
    for (size_t i = 0; i < pieces.size(); ++i)
        if (i == 0 || !pieces[i].empty()) parts.push_back(pieces[i]);
    if (parts.size() < 2) return false;
    return ParseInt(parts[0], placed) && ParseInt(parts[1], cap);
}

bool ParsePrice(const std::string& text, int& price) {
    // The minus is taken off here because ParseInt accepts digits alone. The parsed value is not
    // negative, so negating it cannot overflow, and `price` changes only on success.
    if (!text.empty() && text[0] == '-') {
        int v = 0;
        if (!ParseInt(text.substr(1), v)) return false;
        price = -v;
        return true;
    }
    return ParseInt(text, price);
}

int NPCSpawner::LevelCashBonus(int n) {
    // Level 7 falls in the second band and earns 200; a number outside 1 to 20 earns nothing.
    if (n >= 1 && n <= 5) return 100;
    if (n >= 6 && n <= 10) return 200;
    if (n >= 11 && n <= 15) return 300;
    if (n >= 16 && n <= 20) return 400;
    return 0;
}

int NPCSpawner::LevelIndex() const {
    // Levels count from 1 and the tables from 0, so level 1 reads entry 0. Both tables must reach
    // the level, since callers index either one with the result.
    int i = GameManager::Instance().CurrentLevel - 1;
    if (i < 0 || i >= static_cast<int>(LevelCash.size()) || i >= static_cast<int>(LevelSpawnNumber.size())) {
        LogError("NPCSpawner: level " + std::to_string(i + 1) +
                 " has no cash or unit cap in the level tables");
        return -1;
    }
    return i;
}

// Writes the level's full cash and "0/cap". The counters are not touched, so this suits the time
// before units stand on the field.
void NPCSpawner::ResetLevelTexts() {
    int i = LevelIndex();
    if (i < 0) return;
    UpdateGUI(TeamA_Price.get(), TeamA_Members.get(), LevelCash[static_cast<size_t>(i)],
              LevelSpawnNumber[static_cast<size_t>(i)]);
}

// Sandbox mode shows both teams' controls and starts their texts at zero; a level hides team B's
// texts and fills team A's from the level tables.
void NPCSpawner::Start() {
    GameManager& gm = GameManager::Instance();
    if (gm.Sandbox) {
        if (auto* track = SandboxModeTeamsTrack.get()) track->SetActive(true);
        if (auto* panel = FullPanel.get()) {
            if (auto* parent = SandboxModeTeamA.get()) panel->transform->SetParent(parent->transform, false);
            panel->transform->SetLocalPosition({0, 65, 0});
        }
        if (auto* instruction = InstructionForSandBox.get()) instruction->text = "SandBox";
        UpdateGUI(TeamA_Price.get(), TeamA_Members.get(), Team::TeamA);
        UpdateGUI(TeamB_Price.get(), TeamB_Members.get(), Team::TeamB);
        if (auto* extra = engine::GameObject::Find("addLevelCrash")) extra->SetActive(false);
    } else {
        if (auto* t = TeamB_Price.get()) t->gameObject->SetActive(false);
        if (auto* t = TeamB_Members.get()) t->gameObject->SetActive(false);
        ResetLevelTexts();
    }
    SDKManager* sdk = SDKManager::Existing();
    if (sdk && sdk->Zhiyuan) {
        int i = LevelIndex();
        if (i >= 0) {
            // Raises this level's cap by five: a cap of 10 becomes 15. The members text carries
            // the cap as well, so it has to be rewritten.
            LevelSpawnNumber[static_cast<size_t>(i)] += 5;
            ResetLevelTexts();
        }
        // Cleared after use, so the next spawner to start does not add the five again.
        sdk->Zhiyuan = false;
    }
}

void NPCSpawner::Update() {
    GameManager& gm = GameManager::Instance();
    // Once the battle has started, units can be neither placed nor removed.
    if (gm.BattleStarted) return;
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return;
    // Touches on the screen's controls never reach the battlefield.
    if (engine::EventSystem::current() && engine::EventSystem::current()->IsPointerOverGameObject()) return;
    engine::RaycastHit hit;
    engine::Ray ray = cam->ScreenPointToRay(engine::Input::mousePosition());
    if (!engine::Physics::Raycast(ray, hit, engine::Mathf::Infinity, Mask)) return;
    // True for as long as the button is held, so dragging places or removes on successive frames,
    // one unit at most per frame.
    if (!engine::Input::GetMouseButton(0)) return;
    if (!hit.collider) return;
    if (CanAdd) {
        engine::Vector3 point;
        if (engine::Collider* target = PlacementTarget(ray, hit, point)) PlaceAt(target, point);
    } else {
        // Removal uses the raw hit, because the unit itself must be under the pointer and not the
        // pad or ground around it.
        RemoveAt(hit.collider);
    }
}

// The tag of the object hit names the team and its layer rules out units already standing there,
// so a held pointer does not stack units on one spot. The count, texts and stats change only after
// the unit has really been created.
void NPCSpawner::PlaceAt(engine::Collider* col, engine::Vector3 point) {
    GameManager& gm = GameManager::Instance();
    engine::GameObject* obj = col->gameObject;
    int layer = obj->layer();
    if (obj->CompareTag("TeamA") && layer != kTeamALayer && layer != engine::kUILayer) {
        if (!gm.Prefab_to_Instantiate) return;
        if (!gm.Sandbox) {
            int i = LevelIndex();
            if (i < 0) return;
            int cash = 0;
            // The text is the wallet: what it shows is what the player can spend.
            if (!ParsePrice(TextOf(TeamA_Price.get()), cash)) {
                LogError("NPCSpawner: the team A cash text is not a number");
                return;
            }
            // Refuses at the cap, with no cash left, or when the unit costs more than remains.
            // With 100 cash a unit of 100 is allowed and leaves 0, after which even a free unit is
            // refused.
            if (countA >= LevelSpawnNumber[static_cast<size_t>(i)] || cash <= 0 ||
                cash < gm.PriceOfObjectToInstantiate) {
                if (auto* hint = hintText.get()) hint->SetActive(true);
                return;
            }
        } else if (countA >= sandboxNumberTeamA) {
            return;
        }
        engine::Transform* parent = TeamAObjects.get();
        engine::GameObject* unit = engine::Instantiate(gm.Prefab_to_Instantiate, point,
                                                       engine::Quaternion::Euler(0, -90, 0), parent);
        if (!unit) return;
        gm.placed = false;
        auto* npc = unit->GetComponent<NPCBehaviour>();
        // A Dragon is lifted 2 units above the placement point.
        if (npc && npc->Era == NPCEra::Dragon)
            unit->transform->SetPosition(unit->transform->position() + engine::Vector3(0, 2.0f, 0));
        ++countA;
        // In a level the price is taken from the cash; in sandbox mode it is added to a running
        // total of the army's cost.
        UpdateGUI(TeamA_Price.get(), TeamA_Members.get(), gm.MetaOfPlayer.get(),
                  gm.Sandbox ? UpdateGUIType::Increment : UpdateGUIType::Decrement, gm.Sandbox);
        if (npc) npc->Team = NPCTeams::TeamA;
        AssignCharacterProperties(unit);
        return;
    }
    // Team B can be placed by hand in sandbox mode alone; at its cap the touch is ignored without
    // a hint.
    if (obj->CompareTag("TeamB") && layer != kTeamBLayer && layer != engine::kUILayer &&
        gm.Prefab_to_Instantiate && gm.Sandbox && countB < sandboxNumberTeamB) {
        engine::GameObject* unit = engine::Instantiate(
            gm.Prefab_to_Instantiate, point, engine::Quaternion::Euler(0, 90, 0), TeamBObjects.get());
        if (!unit) return;
        ++countB;
        UpdateGUI(TeamB_Price.get(), TeamB_Members.get(), gm.MetaOfPlayer.get(), UpdateGUIType::Increment,
                  true);
        if (auto* npc = unit->GetComponent<NPCBehaviour>()) npc->Team = NPCTeams::TeamB;
        AssignCharacterProperties(unit);
    }
}

// Looks up the ID and level stored on the unit, so changing the pick or upgrading later does not
// alter the refund.
std::shared_ptr<CharacterMeta> NPCSpawner::MetaOf(const NPCBehaviour* unit) {
    if (!unit) return nullptr;
    return GameMeta::GetCharacterMeta(unit->CharacterId, unit->UpgradeId);
}

void NPCSpawner::RemoveAt(engine::Collider* col) {
    GameManager& gm = GameManager::Instance();
    int layer = col->gameObject->layer();
    // A unit may be hit through a collider on a child object; its rigidbody leads back to the
    // object that owns the unit.
    engine::Rigidbody* body = col->attachedRigidbody();
    engine::GameObject* owner = body ? body->gameObject : col->gameObject;
    auto* npc = owner->GetComponent<NPCBehaviour>();
    // A removal is priced from the removed unit itself, not from the current pick.
    std::shared_ptr<CharacterMeta> meta = MetaOf(npc);
    if (npc && !meta)
        LogWarning("NPCSpawner: removed unit '" + owner->name + "' has no catalogue entry; nothing refunded");
    // In a level only team A's units come off, and the price goes back to the cash. In sandbox
    // mode either team's do, and the price leaves that team's total.
    if (!gm.Sandbox) {
        if (layer != kTeamALayer) return;
        --countA;
        UpdateGUI(TeamA_Price.get(), TeamA_Members.get(), meta.get(), UpdateGUIType::Increment, false);
    } else if (layer == kTeamALayer) {
        --countA;
        UpdateGUI(TeamA_Price.get(), TeamA_Members.get(), meta.get(), UpdateGUIType::Decrement, true);
    } else if (layer == kTeamBLayer) {
        --countB;
        UpdateGUI(TeamB_Price.get(), TeamB_Members.get(), meta.get(), UpdateGUIType::Decrement, true);
    } else {
        return;
    }
    if (npc) npc->RemoveNPC();
}

void NPCSpawner::UpdateGUI(engine::Text* Price, engine::Text* TeamMembers, const CharacterMeta* MetaOfPlayer,
                           UpdateGUIType GUIType, bool SandboxMode) {
    if (!Price || !TeamMembers) {
        LogError("NPCSpawner: a price or members text is not set in the inspector !");
        return;
    }
    int p = 0, m = 0, P = 0;
    if (!ParseMembers(TeamMembers->text, p, m) || !ParsePrice(Price->text, P)) {
        LogError("NPCSpawner: the texts \"" + Price->text + "\" and \"" + TeamMembers->text +
                 "\" are not in their number forms");
        return;
    }
    // Without a catalogue entry the cost is 0: the price stays as it was while the count still
    // moves.
    int c =
        MetaOfPlayer && MetaOfPlayer->CharacterAttributes ? MetaOfPlayer->CharacterAttributes->CoinsPrice : 0;
    // GUIType gives the direction of the price. The count moves the same way in sandbox mode and
    // the opposite way in a level: a 120 unit bought with "500" and "3/10" leaves "380" and
    // "4/10", while in sandbox mode "0" and "0/20" become "120" and "1/20".
    bool up = GUIType == UpdateGUIType::Increment;
    // Added in 64 bits and then clamped, so an extreme price text cannot overflow an int.
    long long price = up ? static_cast<long long>(P) + c : static_cast<long long>(P) - c;
    int count = SandboxMode ? (up ? p + 1 : p - 1) : (up ? p - 1 : p + 1);
    price = std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, price));
    Price->text = std::to_string(price);
    TeamMembers->text = std::to_string(count) + "/" + std::to_string(m);
}

void NPCSpawner::UpdateGUI(engine::Text* Price, engine::Text* TeamMembers, Team team) {
    if (!Price || !TeamMembers) {
        LogError("NPCSpawner: a price or members text is not set in the inspector !");
        return;
    }
    int p = 0, m = 0, P = 0;
    // The parsed numbers are not used; parsing serves to log texts in a bad form before they are
    // replaced.
    if (!ParseMembers(TeamMembers->text, p, m) || !ParsePrice(Price->text, P))
        LogWarning("NPCSpawner: resetting texts that were not in their number forms");
    if (!GameManager::Instance().Sandbox) return;
    Price->text = "0";
    TeamMembers->text = "0/" + std::to_string(team == Team::TeamA ? sandboxNumberTeamA : sandboxNumberTeamB);
}

// The level form: writes the given cash and cap whatever the texts held before, and a bad old form
// only earns a warning.
void NPCSpawner::UpdateGUI(engine::Text* Price, engine::Text* TeamMembers, int totalAmount, int totalTeam) {
    if (!Price || !TeamMembers) {
        LogError("NPCSpawner: a price or members text is not set in the inspector !");
        return;
    }
    int p = 0, m = 0, P = 0;
    if (!ParseMembers(TeamMembers->text, p, m) || !ParsePrice(Price->text, P))
        LogWarning("NPCSpawner: resetting texts that were not in their number forms");
    Price->text = std::to_string(totalAmount);
    TeamMembers->text = "0/" + std::to_string(totalTeam);
}

// Reads the current pick, so it must run right after the unit is created from that pick, as
// PlaceAt does. A unit without NPCBehaviour takes just its speed, through NPCMovement.
void NPCSpawner::AssignCharacterProperties(engine::GameObject* Character) {
    GameManager& gm = GameManager::Instance();
    const CharacterMeta* meta = gm.MetaOfPlayer.get();
    if (!Character || !meta || !meta->CharacterAttributes) return;
    Character->name = meta->CharacterName;
    if (auto* npc = Character->GetComponent<NPCBehaviour>()) {
        npc->ApplyCatalogueStats(*meta->CharacterAttributes);
        // Kept on the unit so a removal refunds what this unit cost.
        npc->UpgradeId = gm.UpgradeId;
    } else if (auto* mover = Character->GetComponent<NPCMovement>()) {
        mover->MoveSpeed = meta->CharacterAttributes->Speed;
    }
}

void NPCSpawner::ToggleAdd() {
    // Chosen from the mode being left, so CanAdd must flip last. On leaving add mode the button
    // shows Place, the mode the next tap brings back.
    const engine::Sprite* sprite = engine::Resources::LoadSprite(CanAdd ? Place : Remove);
    if (auto* img = AddRemoveButton.get()) {
        img->sprite = sprite;
        img->spriteName = CanAdd ? Place : Remove;
    }
    CanAdd = !CanAdd;
}

void NPCSpawner::CheckCount() {
    if (!GameManager::Instance().Sandbox) return;
    // Both teams share one add mode, so either team reaching its cap ends it.
    if (countA >= sandboxNumberTeamA || countB >= sandboxNumberTeamB) CanAdd = false;
}

void NPCSpawner::AddLevelCrash() {
    AdScheduler* ads = AdScheduler::Instance();
    if (!ads) {
        LogWarning("NPCSpawner: no ad scheduler; the extra cash offer is unavailable");
        return;
    }
    // The callback captures nothing and fetches the SDK manager when it runs, so it does not
    // depend on this spawner still existing. The reward state has to be set before GetReward is
    // called.
    ads->ShowAD("video", [] {
        SDKManager* sdk = SDKManager::GetInstance();
        if (!sdk) return;
        sdk->videoState = "jiajinee";
        sdk->GetReward();
    });
}

// All checks come before the one write, so a failure leaves the cash text unchanged. The bonus
// goes into the text and not into LevelCash.
void NPCSpawner::AddLevelCrash2() {
    int cash = 0;
    if (!ParsePrice(TextOf(TeamA_Price.get()), cash)) {
        LogError("NPCSpawner: the team A cash text is not a number; no extra cash");
        return;
    }
    engine::GameObject* levels = engine::GameObject::Find("GameLevels");
    engine::Transform* current = levels ? levels->transform->GetChild(0) : nullptr;
    if (!current) {
        LogError("NPCSpawner: no level object under \"GameLevels\"; no extra cash");
        return;
    }
    const std::string& name = current->gameObject->name;
    int n = 0;
    // The number starts after the first six characters: "Level 7" gives 7 and a bonus of 200.
    // Everything after them must be digits, so a name with a suffix such as "Level 7(Clone)" is
    // refused.
    if (name.size() < 7 || !ParseInt(name.substr(6), n)) {
        LogError("NPCSpawner: the level object name \"" + name + "\" carries no level number; no extra cash");
        return;
    }
    cash += LevelCashBonus(n);
    if (auto* t = TeamA_Price.get()) t->text = std::to_string(cash);
    Log("addcoin");
}

}  // namespace game

namespace game {
// The strings are the names under which the factory makes these components, so they must match the
// names that templates use.
void RegisterArmyComponents() {
    engine::ComponentFactory::RegisterType<NPCSpawner>("NPCSpawner");
    engine::ComponentFactory::RegisterType<GameMetaDemo>("GameMetaDemo");
}
}  // namespace game
