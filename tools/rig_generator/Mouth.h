#pragma once
// The mouth: lips, the inside of the mouth, teeth and tongue, shaped by a handful of controls. It fills
// the hole the head leaves around the mouth, meeting its border vertex for vertex.

#include "Geometry.h"

namespace morvane::rig {

struct MouthShape {
    float width = 0.52f;       // half the distance between the corners
    float cornerLift = 0.015f; // corners up (smile) or down (frown); a touch up at rest looks friendly
    float cornerBack = 0.0f;   // corners drawn back into the cheeks
    float upperOpen = 0.0f;    // upper lip edge lifted off the lower one, at the middle
    float lowerOpen = 0.0f;    // lower lip edge dropped, beside what the jaw does
    float jaw = 0.0f;          // jaw rotation, radians
    float pucker = 0.0f;       // lips pushed forward and gathered (0 .. 1)
    float upperThick = 1.0f;   // lip fullness
    float lowerThick = 1.0f;
    float tuck = 0.0f;       // lower lip drawn up under the upper teeth (f, v)
    float press = 0.0f;      // lips pressed together (p, b, m)
    float squareness = 0.0f; // flattens the opening's top and bottom
    float tongueUp = 0.0f;   // tongue tip raised toward the upper teeth
    float tongueOut = 0.0f;  // tongue tip forward, between the teeth
    float tongueBack = 0.0f; // back of the tongue raised (k, g)
    float cheek = 0.0f;      // cheeks lifted by a smile
};

// Lips, skin and the inside of the mouth as one part, plus teeth and tongue.
std::vector<MeshPart> BuildMouth(const MouthShape& shape);

// The shape for each viseme id 0 .. 21.
MouthShape VisemeShape(int id);
// Shapes of the poses' mouths.
MouthShape SmileShape();
MouthShape FrownShape();

} // namespace morvane::rig
