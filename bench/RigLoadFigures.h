#pragma once
// The cost of building the avatar rig (one load_start: its 30 .x files into 31 frames, drawn once)
// beside Assimp reading the same 30 files, in one run; and, like for like, the same files read into
// frames and meshes on one thread without drawing.

#include <string>

namespace morvane::bench {

// Prints rig_load_morvane_ms, rig_read_morvane_ms, rig_load_assimp_ms and both speedups; false (with a
// message) when the media folder holds no rig or no device can be made.
bool PrintRigLoadFigures(const std::string& mediaFolder, int runs);

} // namespace morvane::bench
