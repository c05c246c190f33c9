#pragma once
// Where the rig's mesh files are: the current folder when the named file lies there, otherwise the media
// folder installed beside the program.

#include <string>

namespace morvane {

// A folder path ending in "/". The media-only flag chose between two folders of an installed SDK; here
// both values give the program's own media folder.
std::string FindMediaFolder(const std::string& fileName, bool mediaOnly);

// The folder of the executable, without a trailing "/".
std::string ApplicationFolder();

} // namespace morvane
