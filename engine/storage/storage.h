// The storage module: the data directory and atomic files, stored settings, the
// SHA-256 digest and the JSON record layer.
#pragma once

#include "engine/storage/paths.h"
#include "engine/storage/record.h"
#include "engine/storage/settings.h"
#include "engine/storage/sha256.h"

namespace engine {

// Registers the module's reset hook; safe to call more than once.
void InstallStorage();

namespace storage_detail {
void ForgetLoadedSettings();
}

}  // namespace engine
