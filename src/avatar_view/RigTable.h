#pragma once
// The avatar rig: which file each frame loads and which mouth-state code shows it. This table is the
// only place that binds codes to files.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct MouthFrameEntry {
    std::string_view code;
    std::string_view file;
};

inline constexpr std::string_view HeadFile = "vsp_fmain.x";
inline constexpr std::string_view DefaultBackdropFile = "vsp_bg.x";
inline constexpr std::string_view SecondBackdropFile = "mv_bg1.x";
inline constexpr int MouthFrameCount = 28;

// In the order the frames are loaded, attached and drawn. "mo" is the letter m and the letter o.
inline constexpr std::array<MouthFrameEntry, MouthFrameCount> MouthFrameTable{{
    {"mo", "vsp_f0.x"},    {"m1", "vsp_f1.x"},    {"m2", "vsp_f2.x"},    {"m3", "vsp_f3.x"},
    {"m4", "vsp_f4.x"},    {"m5", "vsp_f5.x"},    {"m6", "vsp_f6.x"},    {"m7", "vsp_f7.x"},
    {"m8", "vsp_f8.x"},    {"m9", "vsp_f9.x"},    {"m10", "vsp_f10.x"},  {"m11", "vsp_f11.x"},
    {"m12", "vsp_f12.x"},  {"m13", "vsp_f13.x"},  {"m14", "vsp_f14.x"},  {"m15", "vsp_f15.x"},
    {"m16", "vsp_f16.x"},  {"m17", "vsp_f17.x"},  {"m18", "vsp_f18.x"},  {"m19", "vsp_f19.x"},
    {"m20", "vsp_f20.x"},  {"m21", "vsp_f21.x"},  {"mbr", "vsp_f_br.x"}, {"mbl", "vsp_f_bl.x"},
    {"mbh", "vsp_f_hp.x"}, {"mbs", "vsp_f_sd.x"}, {"ml", "vsp_f_l.x"},   {"mr", "vsp_f_r.x"},
}};

// Every file of the rig under a folder, in load order: the backdrop, the head, then the mouth table.
// A backdrop name (from a project or the settings file) is taken only as a bare file name in the media
// folder: no folder separators, not "." or "..". Anything else is a missing backdrop file.
inline bool IsBareFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The backdrop's path is empty when its name is refused.
inline std::vector<std::string> RigFilePaths(const std::string& folder, std::string_view backdropFile) {
    std::vector<std::string> paths{IsBareFileName(backdropFile) ? folder + std::string(backdropFile)
                                                                : std::string(),
                                   folder + std::string(HeadFile)};
    for (const MouthFrameEntry& entry : MouthFrameTable)
        paths.push_back(folder + std::string(entry.file));
    return paths;
}

// Where the rig stands: the avatar root's translation, and the backdrop's scale.
inline constexpr float AvatarRootX = -2.0f, AvatarRootY = -8.0f, AvatarRootZ = 0.0f;
inline constexpr float BackdropScale = 2.0f;
inline constexpr unsigned RigAmbientState = 0x90909090; // grey ambient light, 0x90 in each byte
inline constexpr unsigned ViewClearColour = 0xFFFFFFFF; // opaque white

} // namespace morvane
