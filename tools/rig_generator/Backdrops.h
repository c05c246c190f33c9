#pragma once
// The two backdrops, placed behind the head. The view scales the backdrop's frame by two, so these are
// written at half size.

#include "Geometry.h"

#include <vector>

namespace morvane::rig {

MeshPart BuildStudioBackdrop();
std::vector<MeshPart> BuildStageBackdrop();

} // namespace morvane::rig
