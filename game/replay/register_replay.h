#pragma once

namespace game {
// The battle recorder and the battle history screen.
void RegisterReplay();
}  // namespace game
