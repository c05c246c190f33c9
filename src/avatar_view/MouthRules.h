#pragma once
// The lip-sync rules on their own: which mouth a viseme boundary or a movement tick puts up and how many
// times the scene is drawn for it. The view applies them to its own state and draws; the video export
// applies them on the sound's clock, so an exported mouth is the one the live view shows.

#include <optional>
#include <random>
#include <string>

namespace morvane {

struct MouthStep {
    std::optional<std::string> mouth; // the mouth to put up, when the step changes it
    int draws = 0;                    // how many times the scene is drawn afterwards
    float lastViseme = 0;             // LastViseme afterwards
    bool mouthAheadOfLastViseme = false;
};

// What a boundary with viseme `next` does, given LastViseme and whether a 5 or 12 put its mouth up since;
// nothing when it repeats the last viseme and changes nothing.
std::optional<MouthStep> decide_mouth(float next, float lastViseme, bool mouthAheadOfLastViseme,
                                      bool mouthClosed);

// The movement timer's draws repeat from run to run, as a generator that is never seeded from the clock
// gives.
inline constexpr std::mt19937::result_type MovementSeed = 5489u;
inline constexpr int MovementIntervalMs = 1000;
// The next draw r (1 to 9) of the movement timer.
int NextMovementDraw(std::mt19937& random);
// The pose a movement draw shows before the mouth closes again; empty for none.
std::string MovementMouth(int draw);
// The mouth every movement tick ends on.
inline constexpr const char* RestingMouth = "mo";

} // namespace morvane
