/*
 * Times three ways of loading the rig in a media folder and prints each median with PrintFigure:
 * one load_start on an offscreen frmspeech view, every rig file read into a new CD3DFrame, and
 * Assimp reading the same files. CreateView must run with the media folder as the current folder,
 * which is restored straight after. The Assimp time and both speedups are printed only when Assimp
 * reads every file.
 */
#include "RigLoadFigures.h"

#include "BenchSupport.h"

#include "avatar_view/AvatarState.h"
#include "avatar_view/RigTable.h"
#include "avatar_view/frmspeech.h"
#include "scene/CD3DFrame.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace morvane::bench {

bool PrintRigLoadFigures(const std::string& mediaFolder, int runs) {
    // Adds a slash unless the folder is empty or already ends in one, so "media" and "media/" give
    // the same paths.
    const std::string folder =
        mediaFolder.empty() || mediaFolder.back() == '/' ? mediaFolder : mediaFolder + "/";
    if (!QFileInfo::exists(QString::fromStdString(folder + std::string(HeadFile)))) {
        std::fprintf(stderr, "bench-xload: no rig in %s; the rig load is not measured\n", folder.c_str());
        return false;
    }
    frmspeech view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(800, 600);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder)); // the view takes the rig from the current folder
    const bool created = view.CreateView();
    QDir::setCurrent(previous);
    if (!created) {
        std::fprintf(stderr, "bench-xload: no 3D device for the rig load\n");
        return false;
    }
    // Device creation stays outside this figure: CreateView ran once above and only load_start is
    // repeated.
    const double ours = MedianMilliseconds([&] { view.load_start(); }, runs, 1);

    const std::vector<std::string> files = RigFilePaths(folder, DefaultBackdropFile);
    // What Assimp's reading does, and no more: every file read into frames and meshes on one thread,
    // nothing drawn or handed to the device.
    const double oursRead = MedianMilliseconds(
        [&] {
            for (const std::string& file : files)
                std::make_shared<CD3DFrame>()->InitFromFile(nullptr, file, nullptr, nullptr);
        },
        runs, 1);
    // One untimed pass with no post-processing flags; any refused file is named on stderr and
    // stops the comparison below.
    int read = 0;
    for (const std::string& file : files) {
        Assimp::Importer importer;
        if (importer.ReadFile(file, 0))
            ++read;
        else
            std::fprintf(stderr, "bench-xload: Assimp cannot read %s\n", file.c_str());
    }
    PrintFigure("rig_load_morvane_ms", ours);
    PrintFigure("rig_read_morvane_ms", oursRead);
    PrintFigure("rig_load_assimp_files_read", read);
    // A comparison only means something when the peer reads the same files.
    if (read == static_cast<int>(files.size())) {
        const double theirs = MedianMilliseconds(
            [&] {
                for (const std::string& file : files) {
                    Assimp::Importer importer;
                    importer.ReadFile(file, 0);
                }
            },
            runs, 1);
        PrintFigure("rig_load_assimp_ms", theirs);
        // A zero median is printed as 0 rather than divided by; a speedup above 1 means Assimp
        // took longer than our load.
        PrintFigure("rig_load_speedup", ours > 0 ? theirs / ours : 0);
        PrintFigure("rig_read_speedup", oursRead > 0 ? theirs / oursRead : 0);
    }
    return true;
}

} // namespace morvane::bench
