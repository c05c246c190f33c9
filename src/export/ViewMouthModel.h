#pragma once
// The avatar view's mouth rules applied without the view: the mouth code after each viseme boundary and
// movement tick, and what is on screen after each of them. The view draws with the mouths its previous draw
// enabled and enables the current one after drawing, so a mouth shows from the second draw after it is
// chosen; this model keeps those three states (current, enabled, shown) exactly as the view does, so an
// exported picture is the one the live view would have shown at the same moment of the sound.

#include <random>
#include <string>

namespace morvane {

class ViewMouthModel {
public:
    explicit ViewMouthModel(bool mouthClosed);

    // A viseme boundary: the view's decide_viseme with this id as the next viseme.
    void Viseme(int nextVisemeId);
    // One tick of the movement timer, with the draw r (1 to 9) it made.
    void MovementTick(int draw);
    // The view's movement timer draws from the same generator, seeded the same way at start.
    int NextMovementDraw();

    const std::string& Current() const { return current_; }
    const std::string& Enabled() const { return enabled_; }
    const std::string& Shown() const { return shown_; }
    int Draws() const { return draws_; }

private:
    void Render();

    bool mouthClosed_;
    std::string current_ = "mo";
    std::string enabled_ = "mo";
    std::string shown_ = "mo";
    float lastViseme_ = 0;
    bool mouthAheadOfLastViseme_ = false;
    int draws_ = 0;
    std::mt19937 random_;
};

} // namespace morvane
