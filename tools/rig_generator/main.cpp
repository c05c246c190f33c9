// morvane-rig: writes the avatar's mesh files (head, mouths, poses, backdrops) into a folder.
#include "Rig.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fprintf(stderr, "usage: morvane-rig OUTPUT_FOLDER\n"
                             "Writes the avatar's 32 mesh files (.x, text) into OUTPUT_FOLDER.\n");
        return argc == 2 ? 0 : 2;
    }
    std::string error;
    const int written = morvane::rig::WriteRig(argv[1], error);
    if (written < 0) {
        std::fprintf(stderr, "morvane-rig: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
