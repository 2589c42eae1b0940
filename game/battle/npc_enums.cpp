/*
 * Turns the unit enumerations into fixed names, one overload per type; each result is a string
 * literal, so callers may keep the pointer and must not free it.
 */
#include "game/battle/npc_enums.h"

namespace game {

const char* ToString(NPCStates s) {
    switch (s) {
        case NPCStates::Idle:
            return "Idle";
        case NPCStates::Search:
            return "Search";
        case NPCStates::Chase:
            return "Chase";
        case NPCStates::Attack:
            return "Attack";
        case NPCStates::Dead:
            return "Dead";
    }
    // Reached by a number outside the enumeration, such as 5 cast to NPCStates; an enumerator
    // added without its own case would also end here.
    return "?";
}

const char* ToString(NPCTeams t) {
    // Both teams are tested by name, so 2 gives "?", while LayerOf would put it on team B's layer.
    return t == NPCTeams::TeamA ? "TeamA" : (t == NPCTeams::TeamB ? "TeamB" : "?");
}

const char* ToString(NPCEra e) {
    switch (e) {
        case NPCEra::Other:
            return "Other";
        case NPCEra::Tanks:
            return "Tanks";
        case NPCEra::Kamikaze:
            return "Kamikaze";
        case NPCEra::MageTower:
            return "MageTower";
        case NPCEra::Dragon:
            return "Dragon";
    }
    return "?";
}

const char* ToString(NPCWeapons w) {
    return w == NPCWeapons::MELEE ? "MELEE" : (w == NPCWeapons::PROJECTILE ? "PROJECTILE" : "?");
}

const char* ToString(NPCTypes t) {
    switch (t) {
        case NPCTypes::Orcs:
            return "Orcs";
        case NPCTypes::Knights:
            return "Knights";
        case NPCTypes::Skeletons:
            return "Skeletons";
    }
    return "?";
}

}  // namespace game
