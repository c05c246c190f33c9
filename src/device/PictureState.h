#pragma once
// Everything held by the device that decides the picture a draw of the same scene gives: the back buffer
// it goes to (which one, its size and the window it is shown in), the transforms, the render states, the
// lights and the viewport. Two equal states draw equal pictures of equal geometry, so a caller that also
// knows its scene is unchanged can keep the picture it has. Materials and textures are left out: each
// mesh sets its own before it draws.

#include "device/D3DMath.h"
#include "device/D3DTypes.h"

#include <QSize>

#include <array>
#include <cstdint>
#include <vector>

namespace morvane {

struct PictureState {
    // Changes whenever a back buffer is made (creation, reset): what was drawn into the old one is gone.
    std::uint64_t backBufferGeneration = 0;
    QSize backBufferSize;
    QSize windowSize;
    Matrix4 view;
    Matrix4 projection;
    std::array<std::uint32_t, 256> renderStates{};
    std::vector<Light8> lights;
    std::vector<bool> lightEnabled;
    Viewport viewport;

    friend bool operator==(const PictureState&, const PictureState&) = default;
};

} // namespace morvane
