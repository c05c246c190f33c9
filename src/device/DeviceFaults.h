#pragma once
// Failures a test can inject into the platform layer, so that every failure path of device creation and
// recovery is reached on a machine that works. Nothing in the program sets them.

#include "device/D3DTypes.h"

#include <cstdint>
#include <set>
#include <vector>

namespace morvane {

struct DeviceFaults {
    // How many hardware (type 1) devices may still be made; -1 is no limit. 0 is a machine without
    // hardware support; 1 lets the test device through and fails the working device.
    int hardwareCreationsAllowed = -1;
    bool failCreateReference = false; // CreateDevice with device type 2
    bool failReset = false;
    bool failEnumeration = false;           // reading an adapter's identifier fails
    int failModeAt = -1;                    // reading adapter 0's display mode of this index fails
    std::set<std::int32_t> rejectedFormats; // CheckDeviceType answers "not usable" for these
    // Display modes listed after adapter 0's real one, as a monitor with several modes would offer them.
    std::vector<DisplayMode> extraModes;
};

DeviceFaults& InjectedDeviceFaults();

} // namespace morvane
