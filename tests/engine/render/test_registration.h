// The drawing tests look at the shipped art, grids and icons as a game
// registers them, without linking the game: this registration of their own
// names the same assets and tags the game does.
#pragma once

namespace render_test {

inline constexpr const char* kPartModelAsset = "Art/Parts";

// Layers, part models, team grids, icon source and touch-stick scenes.
void RegisterLikeTheGame();

}  // namespace render_test
