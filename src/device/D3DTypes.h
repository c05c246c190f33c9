#pragma once
// Records of the 3D platform with their published layouts (material, light, present parameters, display
// mode) and the device records the creation code keeps.

#include "device/D3DMath.h"

#include <cstdint>
#include <string>

namespace morvane {

// D3DMATERIAL8: Diffuse, Ambient, Specular, Emissive, Power.
struct Material8 {
    ColorValue Diffuse;
    ColorValue Ambient;
    ColorValue Specular;
    ColorValue Emissive;
    float Power = 0;
    friend bool operator==(const Material8&, const Material8&) = default;
};

// D3DLIGHT8, fields in their published order.
struct Light8 {
    std::int32_t Type = 0;
    ColorValue Diffuse;
    ColorValue Specular;
    ColorValue Ambient;
    Vector3 Position;
    Vector3 Direction;
    float Range = 0;
    float Falloff = 0;
    float Attenuation0 = 0;
    float Attenuation1 = 0;
    float Attenuation2 = 0;
    float Theta = 0;
    float Phi = 0;
    friend bool operator==(const Light8&, const Light8&) = default;
};

// D3DPRESENT_PARAMETERS: thirteen 32-bit fields in their published order.
struct PresentParameters {
    std::int32_t BackBufferWidth = 0;
    std::int32_t BackBufferHeight = 0;
    std::int32_t BackBufferFormat = 0;
    std::int32_t BackBufferCount = 0;
    std::int32_t MultiSampleType = 0;
    std::int32_t SwapEffect = 0;
    std::intptr_t hDeviceWindow = 0;
    std::int32_t Windowed = 0;
    std::int32_t EnableAutoDepthStencil = 0;
    std::int32_t AutoDepthStencilFormat = 0;
    std::int32_t Flags = 0;
    std::int32_t FullScreen_RefreshRateInHz = 0;
    std::int32_t FullScreen_PresentationInterval = 0;
    friend bool operator==(const PresentParameters&, const PresentParameters&) = default;
};

// D3DDISPLAYMODE.
struct DisplayMode {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t RefreshRate = 0;
    std::int32_t Format = 0;
    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// The fields of D3DCAPS8 this program reads; the rest of the record has no meaning here.
struct DeviceCaps {
    std::int32_t DeviceType = 0;
    std::uint32_t AdapterOrdinal = 0;
    std::uint32_t DevCaps = 0;
    std::uint32_t MaxTextureWidth = 0;
    std::uint32_t MaxTextureHeight = 0;
    std::uint32_t MaxActiveLights = 0;
    std::uint32_t MaxVertexBlendMatrices = 0;
    std::uint32_t MaxPrimitiveCount = 0;
    std::uint32_t MaxVertexIndex = 0;
};

// D3DADAPTER_IDENTIFIER8, as far as this platform can fill it.
struct AdapterIdentifier {
    std::string Driver;
    std::string Description;
    std::string Version;
    std::uint32_t VendorId = 0;
    std::uint32_t DeviceId = 0;
};

} // namespace morvane
