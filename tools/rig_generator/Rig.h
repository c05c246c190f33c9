#pragma once
// The whole rig: which file holds what, and writing them all into a folder.

#include "XWriter.h"

#include <string>
#include <vector>

namespace morvane::rig {

struct RigFile {
    std::string fileName;
    XFrame frame;
};

// Every file of the rig: the head, the 22 viseme mouths, the six poses and the two backdrops.
std::vector<RigFile> BuildRig();

// Writes every file into the folder (created when missing). Returns the number of files written, or -1
// with a message in `error`.
int WriteRig(const std::string& folder, std::string& error);

} // namespace morvane::rig
