#pragma once
// The rig's frame tree built from its files: the avatar root holding the head, the backdrop and every
// mouth/pose frame, under an intermediate frame of a new scene root. The view and the video export build
// the same tree, so what one draws the other draws.

#include "avatar_view/RigTable.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace morvane {

class CD3DFrame;
class Direct3DDevice;

struct RigFrames {
    std::shared_ptr<CD3DFrame> sceneRoot;
    std::shared_ptr<CD3DFrame> avatarRoot;
    std::shared_ptr<CD3DFrame> head;
    std::shared_ptr<CD3DFrame> backdrop;
    std::array<std::shared_ptr<CD3DFrame>, MouthFrameCount> mouths;
};

// Loads every file of the rig under `mediaFolder` (parsed ahead on worker threads, filled in order on
// this thread). A file that cannot be loaded keeps what was read before its fault and the rest of that
// part is simply not drawn; each such fault, and a refused backdrop name, is handed to `problem` as one
// line without a program name. The avatar root stands at its place in the view.
RigFrames BuildRigFrames(Direct3DDevice* device, const std::string& mediaFolder,
                         const std::string& backdropFile,
                         const std::function<void(const std::string&)>& problem);

} // namespace morvane
