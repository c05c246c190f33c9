#pragma once
// A small rig of our own for tests of the avatar view: flat squares in distinct colours, so that every
// frame of the rig can be told apart in a picture.

#include <QString>

#include <set>
#include <string>

namespace morvane {

// Writes the head, both backdrops and the 28 mouth files into the folder, leaving out the named files.
void WriteRig(const QString& folder, const std::set<std::string>& skip = {});

} // namespace morvane
