// The catalogue's markup dump lives with the army; its records come from the session.
#include <algorithm>

#include "game/army/game_meta_demo.h"
#include "tests/game/session/progress_fixture.h"

using progress_test::UseCatalogue;

// Rows are numbered from 0 straight through both character types, so the epic row E0 follows the
// ranged row R0 as 1.
TEST_F(ProgressTest, CatalogueDumpListsEveryRowAndLevelInMarkup) {
    UseCatalogue(1, 1);
    std::string dump = game::GameMetaDemo::Dump();
    // Searching backwards from position 0 can match only there, so a result of 0 means the dump
    // starts with this text.
    EXPECT_EQ(dump.rfind("{(<color=black>0</color>) Name : <color=black>R0</color>, Character Type : "
                         "<color=black>Ranged</color>, Purchase Type : <color=black>Coins</color>, "
                         "Required Rank : <color=black>None</color>, Upgrade Level (<color=black>0</color>)"
                         "Health : <color=black>100</color>, Damage : <color=black>10</color>, ",
                         0),
              0u)
        << dump.substr(0, 300);
    EXPECT_NE(dump.find("Gems Price : <color=black>400</color>, }\n\n{(<color=black>1</color>) Name : "
                        "<color=black>E0</color>, Character Type : <color=black>Epic</color>"),
              std::string::npos);
    // Two rows with one level each open two braces in total.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '{'), 2);
}
