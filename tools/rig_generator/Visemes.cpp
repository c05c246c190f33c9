#include "Mouth.h"

namespace morvane::rig {

// Each viseme's mouth after the sounds it stands for: how far the jaw drops, whether the lips round
// forward or spread back, and what teeth and tongue do where they can be seen.
MouthShape VisemeShape(int id) {
    MouthShape s;
    switch (id) {
    case 0: // silence: relaxed, closed
        break;
    case 1: // ae ax ah: open, relaxed
        s.jaw = 0.09f, s.width = 0.53f, s.upperOpen = 0.04f, s.lowerOpen = 0.02f, s.squareness = 0.3f;
        break;
    case 2: // aa: wide open jaw
        s.jaw = 0.16f, s.width = 0.51f, s.upperOpen = 0.06f, s.lowerOpen = 0.03f, s.squareness = 0.2f;
        break;
    case 3: // ao: open and somewhat rounded
        s.jaw = 0.13f, s.width = 0.41f, s.pucker = 0.35f, s.upperOpen = 0.05f, s.lowerOpen = 0.03f;
        break;
    case 4: // ey eh uh: half open, a little spread
        s.jaw = 0.07f, s.width = 0.55f, s.upperOpen = 0.05f, s.squareness = 0.5f, s.cornerBack = 0.03f;
        break;
    case 5: // er: small opening, lips slightly forward, tongue bunched
        s.jaw = 0.04f, s.width = 0.42f, s.pucker = 0.4f, s.upperOpen = 0.03f, s.lowerOpen = 0.02f;
        s.tongueBack = 0.5f, s.tongueUp = 0.3f;
        break;
    case 6: // y iy ih ix: spread, teeth nearly together
        s.jaw = 0.025f, s.width = 0.6f, s.upperOpen = 0.045f, s.lowerOpen = 0.03f, s.squareness = 0.8f;
        s.cornerBack = 0.06f, s.cornerLift = 0.02f, s.upperThick = 0.85f, s.lowerThick = 0.85f;
        break;
    case 7: // w uw: tight, rounded, pushed forward
        s.jaw = 0.025f, s.width = 0.29f, s.pucker = 1.0f, s.upperOpen = 0.02f, s.lowerOpen = 0.02f;
        s.upperThick = 1.15f, s.lowerThick = 1.15f;
        break;
    case 8: // ow: rounded, medium opening
        s.jaw = 0.08f, s.width = 0.35f, s.pucker = 0.7f, s.upperOpen = 0.06f, s.lowerOpen = 0.05f;
        break;
    case 9: // aw: wide open, starting to round
        s.jaw = 0.14f, s.width = 0.46f, s.pucker = 0.25f, s.upperOpen = 0.06f, s.lowerOpen = 0.02f,
        s.squareness = 0.15f;
        break;
    case 10: // oy: rounded, open
        s.jaw = 0.1f, s.width = 0.38f, s.pucker = 0.6f, s.upperOpen = 0.05f, s.lowerOpen = 0.04f,
        s.tongueBack = 0.2f;
        break;
    case 11: // ay: open, a little spread
        s.jaw = 0.13f, s.width = 0.54f, s.upperOpen = 0.05f, s.lowerOpen = 0.02f, s.squareness = 0.35f,
        s.cornerBack = 0.02f;
        break;
    case 12: // h: slightly open, relaxed
        s.jaw = 0.055f, s.width = 0.52f, s.upperOpen = 0.03f, s.lowerOpen = 0.01f;
        break;
    case 13: // r: slightly rounded, small opening
        s.jaw = 0.035f, s.width = 0.4f, s.pucker = 0.5f, s.upperOpen = 0.035f, s.lowerOpen = 0.02f;
        s.squareness = 0.2f, s.tongueUp = 0.25f, s.tongueBack = 0.3f;
        break;
    case 14: // l: open, tongue tip up behind the teeth
        s.jaw = 0.085f, s.width = 0.52f, s.upperOpen = 0.05f, s.lowerOpen = 0.02f, s.tongueUp = 1.0f;
        break;
    case 15: // s z: teeth together, lips apart and spread
        s.jaw = 0.012f, s.width = 0.56f, s.upperOpen = 0.05f, s.lowerOpen = 0.045f, s.squareness = 0.85f,
        s.cornerBack = 0.04f;
        break;
    case 16: // sh ch jh zh: lips flared forward, teeth together
        s.jaw = 0.02f, s.width = 0.4f, s.pucker = 0.6f, s.upperOpen = 0.065f, s.lowerOpen = 0.06f,
        s.squareness = 0.6f;
        break;
    case 17: // th dh: tongue tip between the teeth
        s.jaw = 0.05f, s.width = 0.52f, s.upperOpen = 0.04f, s.lowerOpen = 0.03f, s.tongueOut = 1.0f,
        s.squareness = 0.3f;
        break;
    case 18: // f v: lower lip under the upper teeth
        s.jaw = 0.03f, s.width = 0.52f, s.upperOpen = 0.06f, s.tuck = 1.0f, s.squareness = 0.4f;
        break;
    case 19: // d t n: slightly open, tongue tip up
        s.jaw = 0.05f, s.width = 0.52f, s.upperOpen = 0.035f, s.lowerOpen = 0.02f, s.tongueUp = 0.8f,
        s.squareness = 0.3f;
        break;
    case 20: // k g ng: open, back of the tongue raised
        s.jaw = 0.07f, s.width = 0.52f, s.upperOpen = 0.035f, s.lowerOpen = 0.02f, s.tongueBack = 1.0f;
        break;
    case 21: // p b m: lips pressed together
        s.press = 1.0f, s.width = 0.51f;
        break;
    default:
        break;
    }
    return s;
}

MouthShape SmileShape() {
    MouthShape s;
    s.width = 0.58f, s.cornerLift = 0.09f, s.cornerBack = 0.07f, s.cheek = 1.0f, s.upperThick = 0.92f,
    s.lowerThick = 0.95f;
    return s;
}

MouthShape FrownShape() {
    MouthShape s;
    s.width = 0.48f, s.cornerLift = -0.11f, s.lowerThick = 1.08f, s.press = 0.3f;
    return s;
}

} // namespace morvane::rig
