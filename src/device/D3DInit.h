#pragma once
// Creation of the single 3D device the avatar view draws on, the records kept to reset it after a loss,
// and the enumeration of adapters, formats and modes the creation consults.

#include "device/D3DTypes.h"
#include "device/Direct3D8.h"
#include "device/Direct3DDevice.h"

#include <QRect>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace morvane {

class DeviceWindow;

struct ModeInfo {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Format = 0;
};

struct FormatInfo {
    std::int32_t Format = 0;
    std::int32_t BehaviorFlags = 0;
    bool FullscreenOK = false;
    bool WindowedOK = false;
};

struct DevTypeInfo {
    std::int32_t ModeCount = 0;
    std::vector<ModeInfo> Modes; // only the first ModeCount entries are meaningful
    std::int32_t FormatCount = 0;
    std::vector<FormatInfo> Formats; // only the first FormatCount entries are meaningful
};

struct AdapterInfo {
    std::int32_t DevType = 0;
    DeviceCaps Caps;
    std::array<morvane::DevTypeInfo, 3> DevTypeInfo; // indexed by device type: [1] hardware, [2] reference
    AdapterIdentifier Identifier;
    DisplayMode DesktopMode;
    bool Windowed = false;
    bool Reference = false;
};

struct DeviceInfoRecord {
    DeviceCaps Caps;
    std::int32_t DevType = 0;
    std::int32_t BehaviorFlags = 0;
    DeviceWindow* FocusWindow = nullptr;
};

// Asked, when given, whether a format with given behaviour flags suits the program.
class DeviceVerifier {
public:
    virtual ~DeviceVerifier() = default;
    virtual bool VerifyDevice(std::int32_t format, std::int32_t behaviorFlags) = 0;
};

// The platform's root and utility objects have no state of their own here; they exist so that creation
// follows the platform's order (root, then Direct3D object, then device).
struct DirectXRootObject {};
struct D3DXHelperObject {};

inline std::unique_ptr<DirectXRootObject> DirectXRoot;
inline std::unique_ptr<D3DXHelperObject> D3DXHelper;
inline std::unique_ptr<Direct3D8> Direct3DObject;
inline std::unique_ptr<Direct3DDevice> Device3D;
inline PresentParameters PresentParams;
inline DeviceInfoRecord DeviceInfo;
inline std::int32_t ClientWidth = 0;
inline std::int32_t ClientHeight = 0;
inline QRect SavedWindowRect;
inline std::int32_t CurrentAdapter = 0;
inline std::vector<AdapterInfo> Adapters;
inline std::int32_t AdapterCount = 0;
inline std::shared_ptr<DeviceVerifier> DeviceVerifierObject;

bool CreateTestDevice(std::int32_t adapter, DeviceWindow* window);
bool InitDevice(DeviceWindow* window, std::int32_t adapter, std::int32_t deviceType,
                std::shared_ptr<DeviceVerifier> verifier);
bool EnumerateAdapters(std::shared_ptr<DeviceVerifier> verifier);
// Fill the adapter's format and mode lists; false when the adapter or device type is unknown or its
// display modes cannot be read (the lists then hold what was read before).
bool BuildFormatList(std::int32_t adapter, std::int32_t deviceType);
bool BuildModeList(std::int32_t adapter, std::int32_t deviceType);
std::int32_t CheckFormat(std::int32_t adapter, std::int32_t deviceType, std::int32_t format,
                         bool& fullscreenOK, bool& windowedOK);
std::int32_t FindFormat(std::int32_t adapter, std::int32_t deviceType, std::int32_t format);
std::int32_t FindMode(std::int32_t adapter, std::int32_t deviceType, const DisplayMode& mode);
// False for an adapter the enumeration did not list. A creation that fails leaves Device3D as it was.
bool CreateWindowedDevice(DeviceWindow* window, std::int32_t adapter, std::int32_t deviceType,
                          bool tryFallback);
// The device-loss check before every frame: true when the frame may be drawn.
bool CheckDevice();

// Releases the device and every record of this module (end of program, and between tests).
void ReleaseDeviceGlobals();

// The texts of the messages this module shows.
inline constexpr const char* TestDeviceFailedMessage = "Morvane is Exiting, Unable to initialize 3D device!";
inline constexpr const char* SwitchingToReferenceMessage =
    "No hardware support found. Switching to reference rasterizer.";
inline constexpr const char* NoSuitableDeviceMessage =
    "No suitable device was found to initialize D3D. Application will now exit.";
inline constexpr const char* ResetFailedMessage =
    "Could not reset the Direct3D Device.\r\nMorvane will now exit.";
inline constexpr const char* ResetFailedCaption = "Failure";

} // namespace morvane
