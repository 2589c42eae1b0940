// The drawing tests look at the game's art, grids and icons, so the game's
// registrations are made once before any test runs.
#include <gtest/gtest.h>

#include "game/session/game_constants.h"

namespace {

class GameRegistration : public ::testing::Environment {
public:
    void SetUp() override { game::RegisterGameWithEngine(); }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new GameRegistration);

}  // namespace
