// Where the game finds its content: the folder given with --content, else a
// `content` folder beside the executable, else the install prefix's
// `share/armybattle` (the executable in `<prefix>/games` or `<prefix>/bin`),
// else the source checkout the binary was built from. So an installed or
// copied game starts from anywhere, and a build tree runs as it is.
#pragma once

#include <string>
#include <vector>

namespace armybattle {

// The folders looked in, in order, for an executable in `exeDir`.
std::vector<std::string> ContentCandidates(const std::string& exeDir);
// A folder holds the game's content when its catalogue is there.
bool HoldsContent(const std::string& dir);
// The first candidate that holds content; empty when none does.
std::string FindContentDir(const std::string& exeDir);
// The folder of the running executable (empty if it cannot be read).
std::string ExecutableDir();

}  // namespace armybattle
