/*
 * Keeps the platform objects and the one device in globals shared with the rest of the program:
 * DirectXRoot, D3DXHelper, Direct3DObject, Device3D, Adapters, PresentParams and DeviceInfo.
 * CreateTestDevice makes a quick HAL device with software vertex processing and no enumeration.
 * InitDevice replaces the Direct3D object, lists each adapter's accepted formats, then its modes
 * and its identifier, and hands over to CreateWindowedDevice. That function picks behaviour flags
 * from the format list and falls back from HAL to the reference type. CheckDevice runs before each
 * draw and resets a device that asks for it. ReleaseDeviceGlobals puts all of it back to empty.
 */
#include "device/D3DInit.h"

#include "device/D3DConstants.h"
#include "device/D3DUtil.h"
#include "device/DeviceWindow.h"
#include "device/UserMessages.h"

namespace morvane {

using namespace d3d;

namespace {

// Display modes smaller than this never enter a mode list.
constexpr std::int32_t MinModeWidth = 640;
constexpr std::int32_t MinModeHeight = 400;

// Creates only what is missing, so repeated calls keep the objects that already exist.
void CreateMissingPlatformObjects() {
    if (!DirectXRoot)
        DirectXRoot = std::make_unique<DirectXRootObject>();
    if (!D3DXHelper)
        D3DXHelper = std::make_unique<D3DXHelperObject>();
}

// The per-type records are indexed by the device type number itself (1 or 2). An adapter outside
// the enumerated list, or any other type, gives null: the list builders turn that into failure and
// the finders into -1.
DevTypeInfo* TypeInfo(std::int32_t adapter, std::int32_t deviceType) {
    if (adapter < 0 || adapter >= static_cast<std::int32_t>(Adapters.size()) || deviceType < 1 ||
        deviceType > 2)
        return nullptr;
    return &Adapters[adapter].DevTypeInfo[deviceType];
}

// A null window leaves a zero client size and an empty saved rectangle.
void ClientGeometry(DeviceWindow* window) {
    const QSize client = window ? window->ClientSize() : QSize();
    ClientWidth = client.width();
    ClientHeight = client.height();
    SavedWindowRect = window ? window->ScreenRect() : QRect();
}

} // namespace

// Needs no enumeration: Adapters may still be empty here. The back buffer takes the desktop's
// format, and the other parameters are the defaults from the reset below.
bool CreateTestDevice(std::int32_t adapter, DeviceWindow* window) {
    CreateMissingPlatformObjects();
    if (!Direct3DObject)
        Direct3DObject = std::make_unique<Direct3D8>();
    CurrentAdapter = adapter;
    DeviceInfo.DevType = D3DDEVTYPE_HAL;
    DeviceInfo.BehaviorFlags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    DeviceInfo.FocusWindow = window;

    // Starts from fresh parameters so that nothing set for an earlier device carries over.
    PresentParams = PresentParameters{};
    DisplayMode mode;
    if (Direct3DObject->GetAdapterDisplayMode(adapter, mode) != D3D_OK)
        return false;
    PresentParams.BackBufferFormat = mode.Format;
    PresentParams.EnableAutoDepthStencil = 1;
    PresentParams.AutoDepthStencilFormat = D3DFMT_D16;
    PresentParams.Windowed = 1;
    PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;

    std::unique_ptr<Direct3DDevice> device;
    if (Direct3DObject->CreateDevice(adapter, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                     PresentParams, device) != D3D_OK)
        return false;
    // Device3D changes only on success. A failed creation returns with whatever device was held
    // before.
    Device3D = std::move(device);
    DeviceInfo.Caps = Device3D->GetDeviceCaps();
    return true;
}

bool InitDevice(DeviceWindow* window, std::int32_t adapter, std::int32_t deviceType,
                std::shared_ptr<DeviceVerifier> verifier) {
    CreateMissingPlatformObjects();
    // Unlike the other entry points, this always makes a new Direct3D object, replacing any
    // earlier one.
    Direct3DObject = std::make_unique<Direct3D8>();
    if (!EnumerateAdapters(std::move(verifier)))
        return false;
    // The fallback to the reference type is always allowed from here.
    return CreateWindowedDevice(window, adapter, deviceType, true);
}

bool EnumerateAdapters(std::shared_ptr<DeviceVerifier> verifier) {
    // The verifier and the adapter list are cleared first. A failure partway through leaves
    // Adapters only partly filled, and false is returned.
    DeviceVerifierObject.reset();
    Adapters.clear();
    CreateMissingPlatformObjects();
    if (!Direct3DObject)
        Direct3DObject = std::make_unique<Direct3D8>();
    DeviceVerifierObject = std::move(verifier);

    AdapterCount = static_cast<std::int32_t>(Direct3DObject->GetAdapterCount());
    Adapters.resize(AdapterCount);
    // One failed step for any adapter ends the whole enumeration with false.
    for (std::int32_t adapter = 0; adapter < AdapterCount; ++adapter) {
        // The mode lists consult the format lists, so the formats come first.
        if (!BuildFormatList(adapter, D3DDEVTYPE_HAL) || !BuildFormatList(adapter, D3DDEVTYPE_REF) ||
            !BuildModeList(adapter, D3DDEVTYPE_HAL) || !BuildModeList(adapter, D3DDEVTYPE_REF))
            return false;
        if (Direct3DObject->GetAdapterIdentifier(adapter, 0, Adapters[adapter].Identifier) != D3D_OK)
            return false;
    }
    return true;
}

bool BuildFormatList(std::int32_t adapter, std::int32_t deviceType) {
    DevTypeInfo* info = TypeInfo(adapter, deviceType);
    if (!info)
        return false;
    const std::uint32_t modeCount = Direct3DObject->GetAdapterModeCount(adapter);
    // Each display mode adds at most one format, so the mode count is an upper bound for the
    // vector. FormatCount is the number of entries actually used.
    info->FormatCount = 0;
    info->Formats.assign(modeCount, FormatInfo{});
    for (std::uint32_t index = 0; index < modeCount; ++index) {
        DisplayMode mode;
        if (Direct3DObject->EnumAdapterModes(adapter, index, mode) != D3D_OK)
            return false;
        // FindFormat returns the stored flags, and stored flags are never -1. So anything other
        // than -1 means this format was already listed by an earlier mode.
        if (FindFormat(adapter, deviceType, mode.Format) != -1)
            continue;
        bool fullscreenOK = false, windowedOK = false;
        const std::int32_t flags = CheckFormat(adapter, deviceType, mode.Format, fullscreenOK, windowedOK);
        // -1 means neither fullscreen nor windowed use works, the caps could not be read, or the
        // verifier refused both kinds of vertex processing.
        if (flags == -1)
            continue;
        info->Formats[info->FormatCount++] = FormatInfo{mode.Format, flags, fullscreenOK, windowedOK};
    }
    return true;
}

bool BuildModeList(std::int32_t adapter, std::int32_t deviceType) {
    DevTypeInfo* info = TypeInfo(adapter, deviceType);
    if (!info)
        return false;
    const std::uint32_t modeCount = Direct3DObject->GetAdapterModeCount(adapter);
    info->ModeCount = 0;
    info->Modes.assign(modeCount, ModeInfo{});
    // Refreshes the adapter's desktop mode on every call.
    if (Direct3DObject->GetAdapterDisplayMode(adapter, Adapters[adapter].DesktopMode) != D3D_OK)
        return false;
    for (std::uint32_t index = 0; index < modeCount; ++index) {
        DisplayMode mode;
        if (Direct3DObject->EnumAdapterModes(adapter, index, mode) != D3D_OK)
            return false;
        // A mode is listed only if it is at least 640 by 400, is not listed yet, and has a format
        // that BuildFormatList accepted. This is why the format lists must be built first.
        if (mode.Width >= MinModeWidth && mode.Height >= MinModeHeight &&
            FindMode(adapter, deviceType, mode) == -1 && FindFormat(adapter, deviceType, mode.Format) != -1)
            info->Modes[info->ModeCount++] = ModeInfo{mode.Width, mode.Height, mode.Format};
    }
    return true;
}

// Returns the behaviour flags to create a device with, or -1. Both out flags start true and are
// cleared by the two type checks.
std::int32_t CheckFormat(std::int32_t adapter, std::int32_t deviceType, std::int32_t format,
                         bool& fullscreenOK, bool& windowedOK) {
    std::int32_t result = -1;
    fullscreenOK = true;
    windowedOK = true;
    if (!Direct3DObject)
        return result;
    // The last argument tells the two checks apart: false tests fullscreen use and true tests
    // windowed use, by the way the results are assigned.
    if (Direct3DObject->CheckDeviceType(adapter, deviceType, format, format, false) != D3D_OK)
        fullscreenOK = false;
    if (Direct3DObject->CheckDeviceType(adapter, deviceType, format, format, true) != D3D_OK)
        windowedOK = false;
    if (!fullscreenOK && !windowedOK)
        return result;
    // An adapter the enumeration has not listed has no record to take the caps.
    if (adapter < 0 || adapter >= static_cast<std::int32_t>(Adapters.size()))
        return result;
    // Overwrites the shared DeviceInfo.Caps as well as filling the adapter's own record.
    if (Direct3DObject->GetDeviceCaps(adapter, deviceType, DeviceInfo.Caps) != D3D_OK)
        return result;
    Adapters[adapter].Caps = DeviceInfo.Caps;
    // With no verifier, software vertex processing is returned without any check. With a verifier,
    // hardware is tried first, and only when the caps carry bit 0x10000. For example, that bit set
    // and a verifier accepting hardware gives 64.
    result = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    if (DeviceVerifierObject) {
        const bool hardwareTransform = (DeviceInfo.Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
        if (hardwareTransform &&
            DeviceVerifierObject->VerifyDevice(format, D3DCREATE_HARDWARE_VERTEXPROCESSING))
            result = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        else if (DeviceVerifierObject->VerifyDevice(format, D3DCREATE_SOFTWARE_VERTEXPROCESSING))
            result = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        else
            result = -1;
    }
    return result;
}

std::int32_t FindFormat(std::int32_t adapter, std::int32_t deviceType, std::int32_t format) {
    const DevTypeInfo* info = TypeInfo(adapter, deviceType);
    if (!info)
        return -1;
    for (std::int32_t i = 0; i < info->FormatCount; ++i)
        if (info->Formats[i].Format == format)
            return info->Formats[i].BehaviorFlags;
    return -1;
}

// A mode matches only on all three of width, height and format together. The result is its index,
// or -1.
std::int32_t FindMode(std::int32_t adapter, std::int32_t deviceType, const DisplayMode& mode) {
    const DevTypeInfo* info = TypeInfo(adapter, deviceType);
    if (!info)
        return -1;
    for (std::int32_t i = 0; i < info->ModeCount; ++i) {
        const ModeInfo& m = info->Modes[i];
        if (m.Width == mode.Width && m.Height == mode.Height && m.Format == mode.Format)
            return i;
    }
    return -1;
}

bool CreateWindowedDevice(DeviceWindow* window, std::int32_t adapter, std::int32_t deviceType,
                          bool tryFallback) {
    // Works only on an adapter the enumeration has listed. Before InitDevice, Adapters is empty
    // and this returns false.
    if (adapter < 0 || adapter >= static_cast<std::int32_t>(Adapters.size()))
        return false;
    CurrentAdapter = adapter;
    PresentParams.BackBufferCount = 1;
    PresentParams.EnableAutoDepthStencil = 1;
    PresentParams.AutoDepthStencilFormat = D3DFMT_D16;
    // The window pointer itself is stored as the device window's integer handle.
    PresentParams.hDeviceWindow = reinterpret_cast<std::intptr_t>(window);
    DeviceInfo.FocusWindow = window;
    ClientGeometry(window);

    DisplayMode mode;
    if (Direct3DObject->GetAdapterDisplayMode(adapter, mode) != D3D_OK)
        return false;
    // A format missing from the list gives -1, and that value, like 0, falls back to software
    // vertex processing.
    DeviceInfo.BehaviorFlags = FindFormat(adapter, deviceType, mode.Format);
    if (DeviceInfo.BehaviorFlags < 1)
        DeviceInfo.BehaviorFlags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    PresentParams.BackBufferFormat = mode.Format;
    // Zero width and height are the standard request in windowed mode for a back buffer as large
    // as the window's client area at creation.
    PresentParams.BackBufferWidth = 0;
    PresentParams.BackBufferHeight = 0;
    PresentParams.Windowed = 1;
    PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;

    AdapterInfo& info = Adapters[adapter];
    info.Windowed = true;
    info.DevType = deviceType;
    DeviceInfo.DevType = deviceType;

    // The device held so far (the test device, or a working one) stays until a new one exists, so that
    // a creation that fails leaves the program with the device it had.
    std::unique_ptr<Direct3DDevice> device;
    std::int32_t result = Direct3DObject->CreateDevice(adapter, DeviceInfo.DevType, window,
                                                       DeviceInfo.BehaviorFlags, PresentParams, device);
    if (result != D3D_OK) {
        if (!tryFallback)
            return false;
        // The fallback happens only once and only from HAL. It shows a message and marks the
        // adapter as reference before trying again.
        if (DeviceInfo.DevType == D3DDEVTYPE_HAL) {
            Messages().ShowMessage(SwitchingToReferenceMessage, "", MessageIcon::Information);
            info.DevType = D3DDEVTYPE_REF;
            info.Reference = true;
            DeviceInfo.DevType = D3DDEVTYPE_REF;
            result = Direct3DObject->CreateDevice(adapter, D3DDEVTYPE_REF, window, DeviceInfo.BehaviorFlags,
                                                  PresentParams, device);
        }
    }
    // When both attempts fail, the program is told to end. Device3D still holds the device from
    // before.
    if (result != D3D_OK) {
        Messages().ShowMessage(NoSuitableDeviceMessage, "", MessageIcon::Critical);
        Messages().EndProgram();
        return false;
    }
    Device3D = std::move(device);
    DeviceInfo.Caps = Device3D->GetDeviceCaps();
    IdentityMatrix = MatrixIdentity();
    // Recomputed here because the device type may have switched to reference during the fallback.
    info.Reference = info.DevType == D3DDEVTYPE_REF;
    return true;
}

// True only when the device can draw now. A lost device returns false, so the caller skips the
// frame. A device waiting for a reset is reset with the same parameters, and the default scene
// setup is applied again. A failed reset ends the program.
bool CheckDevice() {
    if (!Device3D)
        return false;
    const std::int32_t level = Device3D->TestCooperativeLevel();
    if (level == D3DERR_DEVICENOTRESET) {
        if (Device3D->Reset(PresentParams) != D3D_OK) {
            Messages().ShowMessage(ResetFailedMessage, ResetFailedCaption, MessageIcon::Critical);
            Messages().EndProgram();
            return false;
        }
        SetupDefaultScene();
        return true;
    }
    return level == D3D_OK;
}

// Puts every global back to its initial value. The device is released before the object that
// created it. A device is needed again (CreateTestDevice or InitDevice) before anything can be
// drawn.
void ReleaseDeviceGlobals() {
    Device3D.reset();
    Direct3DObject.reset();
    D3DXHelper.reset();
    DirectXRoot.reset();
    DeviceVerifierObject.reset();
    PresentParams = PresentParameters{};
    DeviceInfo = DeviceInfoRecord{};
    ClientWidth = ClientHeight = 0;
    SavedWindowRect = QRect();
    CurrentAdapter = 0;
    Adapters.clear();
    AdapterCount = 0;
}

} // namespace morvane
