#pragma once
// The cost of building the avatar rig (one load_start: 31 .x files into frames and meshes) beside
// Assimp reading the same 31 files, in one run.

#include <string>

namespace morvane::bench {

// Prints rig_load_morvane_ms, rig_load_assimp_ms and rig_load_speedup; false (with a message) when
// the media folder holds no rig or no device can be made.
bool PrintRigLoadFigures(const std::string& mediaFolder, int runs);

} // namespace morvane::bench
