#pragma once
// The Direct3D object: what the platform offers (adapters, their display modes and formats, device
// types) and device creation. Adapters are the screens the window system reports; each shows its current
// display mode. Both device types need OpenGL 3.3: the hardware type draws into the window, the reference
// type draws offscreen and copies its frames into the window.

#include "device/D3DTypes.h"
#include "device/Direct3DDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace morvane {

class Direct3D8 {
public:
    Direct3D8();

    std::uint32_t GetAdapterCount() const;
    std::uint32_t GetAdapterModeCount(std::uint32_t adapter) const;
    // D3D_OK with the mode, or D3DERR_INVALIDCALL for an index out of range.
    std::int32_t EnumAdapterModes(std::uint32_t adapter, std::uint32_t mode, DisplayMode& out) const;
    std::int32_t GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode& out) const;
    // 0 when a device of this type can show this format; a failure code otherwise.
    std::int32_t CheckDeviceType(std::uint32_t adapter, std::int32_t deviceType, std::int32_t displayFormat,
                                 std::int32_t backBufferFormat, bool windowed) const;
    std::int32_t GetDeviceCaps(std::uint32_t adapter, std::int32_t deviceType, DeviceCaps& out) const;
    std::int32_t GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t flags,
                                      AdapterIdentifier& out) const;
    // D3D_OK with the device in `device`, or a failure code.
    std::int32_t CreateDevice(std::uint32_t adapter, std::int32_t deviceType, DeviceWindow* focusWindow,
                              std::int32_t behaviorFlags, PresentParameters& params,
                              std::unique_ptr<Direct3DDevice>& device) const;

private:
    struct Adapter {
        DisplayMode mode;
        std::string name;
    };
    std::vector<Adapter> adapters_;
};

// What a probe context told about this machine's OpenGL; probed once per process.
struct OpenGLInfo {
    bool available = false;
    std::string renderer, vendor, version;
    int maxTextureSize = 0;
};
const OpenGLInfo& ProbeOpenGL();

} // namespace morvane
