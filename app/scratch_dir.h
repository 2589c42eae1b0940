// Throw-away data folders in the temp folder, for runs that must not touch the
// player's save: a replay, a batch battle, a tool's battles.
#pragma once

#include <string>

namespace armybattle {

// Makes <temp>/<prefix>-<pid>-XXXXXX and returns its path ("" when it cannot).
// Folders of the same prefix left by a process that is gone (a run killed
// before it could clean up) are removed first, so they do not pile up.
std::string MakeScratchDir(const std::string& prefix);
void RemoveScratchDir(const std::string& dir);
// <temp>/<prefix>-<pid>, not made (storage makes it on its first write), after
// the same clean-up of folders left by processes that are gone.
std::string ScratchDirPath(const std::string& prefix);

}  // namespace armybattle
