/*
 * Builds the rig's frame tree from its files. RigFilePaths gives every path, and an XFilePrefetch
 * starts parsing all of them. Empty frames are created first and then filled one by one in path
 * order, with each load fault passed to problem. The frames are then linked under the avatar root
 * and a fresh scene root. Every frame exists whatever loads, so the tree always has the same
 * shape.
 */
#include "avatar_view/RigBuild.h"

#include "scene/CD3DFrame.h"
#include "scene/XFilePrefetch.h"

#include <cstddef>
#include <exception>
#include <vector>

namespace morvane {

RigFrames BuildRigFrames(Direct3DDevice* device, const std::string& mediaFolder,
                         const std::string& backdropFile,
                         const std::function<void(const std::string&)>& problem) {
    const std::vector<std::string> paths = RigFilePaths(mediaFolder, backdropFile);
    // These indices follow RigFilePaths' order: backdrop, head, then the mouth table.
    constexpr std::size_t BackdropPath = 0, HeadPath = 1, FirstMouthPath = 2;
    XFilePrefetch prefetch(paths);

    RigFrames rig;
    rig.avatarRoot = std::make_shared<CD3DFrame>();
    rig.head = std::make_shared<CD3DFrame>();
    rig.backdrop = std::make_shared<CD3DFrame>();
    for (auto& mouth : rig.mouths)
        mouth = std::make_shared<CD3DFrame>();

    auto load = [&](CD3DFrame& frame, const std::string& path) {
        // An empty path is a refused backdrop name. It is reported once below, and that frame
        // stays empty.
        if (path.empty())
            return;
        std::string error;
        try {
            // InitFromFile reports its faults through error and not by throwing.
            frame.InitFromFile(device, path, nullptr, nullptr, &prefetch, &error);
        } catch (const std::exception& failure) {
            // InitFromFile throws nothing of its own; this keeps anything else from ending the build.
            error = path + ": " + failure.what();
        }
        if (!error.empty())
            problem(error);
    };
    if (paths[BackdropPath].empty())
        problem("the backdrop \"" + backdropFile +
                "\" is not a file name in the media folder; no backdrop is shown");
    load(*rig.backdrop, paths[BackdropPath]);
    load(*rig.head, paths[HeadPath]);
    for (int i = 0; i < MouthFrameCount; ++i)
        load(*rig.mouths[i], paths[FirstMouthPath + i]);
    // Scaling comes after loading, on the backdrop frame itself.
    rig.backdrop->SetScale(BackdropScale);

    rig.sceneRoot = std::make_shared<CD3DFrame>();
    auto intermediate = NewFrame(rig.sceneRoot);
    rig.avatarRoot->AddChild(rig.head);
    rig.avatarRoot->AddChild(rig.backdrop);
    for (const auto& mouth : rig.mouths)
        rig.avatarRoot->AddChild(mouth);
    intermediate->AddChild(rig.avatarRoot);
    // The translation is set after the children are attached, placing the whole avatar at once.
    rig.avatarRoot->AddTranslation(CombineReplace, AvatarRootX, AvatarRootY, AvatarRootZ);
    return rig;
}

} // namespace morvane
