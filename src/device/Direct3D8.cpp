/*
 * Answers Direct3D-style queries from what Qt reports: one adapter per screen, whose real display
 * mode is the screen's current size, refresh rate and depth. Capabilities come from a single
 * OpenGL probe. The test faults are read on each query, so changing them takes effect at once.
 * CreateDevice runs the same checks as GetDeviceCaps before handing the work to
 * Direct3DDevice::Create.
 */
#include "device/Direct3D8.h"

#include "device/D3DConstants.h"
#include "device/DeviceFaults.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>

namespace morvane {

using namespace d3d;

// A function-local static, so the faults exist before any query, and their defaults inject
// nothing.
DeviceFaults& InjectedDeviceFaults() {
    static DeviceFaults faults;
    return faults;
}

namespace {

// Only a depth of exactly 16 maps to the 16-bit format; 24, 30 or 32 all give X8R8G8B8.
std::int32_t FormatOfDepth(int depth) {
    return depth == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
}

bool IsKnownDisplayFormat(std::int32_t format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_A8R8G8B8;
}

} // namespace

const OpenGLInfo& ProbeOpenGL() {
    // The lambda runs once per process. If the surface, a 3.3 core context or making it current
    // fails, the result keeps available false, empty strings and a texture size of 0, and every
    // later query sees that.
    static const OpenGLInfo info = [] {
        OpenGLInfo result;
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        QOffscreenSurface surface;
        surface.setFormat(format);
        surface.create();
        QOpenGLContext context;
        context.setFormat(format);
        if (!surface.isValid() || !context.create() || context.format().version() < qMakePair(3, 3) ||
            !context.makeCurrent(&surface))
            return result;
        QOpenGLFunctions* gl = context.functions();
        auto text = [gl](GLenum name) {
            const auto* value = reinterpret_cast<const char*>(gl->glGetString(name));
            // A null string from the driver becomes empty.
            return std::string(value ? value : "");
        };
        result.available = true;
        result.renderer = text(GL_RENDERER);
        result.vendor = text(GL_VENDOR);
        result.version = text(GL_VERSION);
        gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &result.maxTextureSize);
        context.doneCurrent();
        return result;
    }();
    return info;
}

Direct3D8::Direct3D8() {
    for (QScreen* screen : QGuiApplication::screens()) {
        // Screen sizes are logical, and multiplying by the ratio gives device pixels: 1280x720 at
        // 1.5 gives 1920x1080. The refresh rate is rounded, so 59.94 reads as 60.
        const QSize pixels = screen->size() * screen->devicePixelRatio();
        Adapter adapter;
        adapter.mode = DisplayMode{pixels.width(), pixels.height(), qRound(screen->refreshRate()),
                                   FormatOfDepth(screen->depth())};
        adapter.name = screen->name().toStdString();
        adapters_.push_back(adapter);
    }
}

std::uint32_t Direct3D8::GetAdapterCount() const {
    return static_cast<std::uint32_t>(adapters_.size());
}

std::uint32_t Direct3D8::GetAdapterModeCount(std::uint32_t adapter) const {
    if (adapter >= adapters_.size())
        return 0;
    // Adapter 0 lists its real mode plus every injected extra one, so two extras give 1 + 2 = 3.
    // Other adapters list only their real mode.
    return 1 + (adapter == 0 ? static_cast<std::uint32_t>(InjectedDeviceFaults().extraModes.size()) : 0);
}

std::int32_t Direct3D8::EnumAdapterModes(std::uint32_t adapter, std::uint32_t mode, DisplayMode& out) const {
    // An adapter out of range has a mode count of 0, so every mode index fails here too.
    if (mode >= GetAdapterModeCount(adapter) ||
        (adapter == 0 && static_cast<int>(mode) == InjectedDeviceFaults().failModeAt))
        return D3DERR_INVALIDCALL;
    out = mode == 0 ? adapters_[adapter].mode : InjectedDeviceFaults().extraModes[mode - 1];
    return D3D_OK;
}

std::int32_t Direct3D8::GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode& out) const {
    if (adapter >= adapters_.size())
        return D3DERR_INVALIDCALL;
    out = adapters_[adapter].mode;
    return D3D_OK;
}

std::int32_t Direct3D8::CheckDeviceType(std::uint32_t adapter, std::int32_t deviceType,
                                        std::int32_t displayFormat, std::int32_t backBufferFormat,
                                        bool) const {
    if (adapter >= adapters_.size() || (deviceType != D3DDEVTYPE_HAL && deviceType != D3DDEVTYPE_REF))
        return D3DERR_INVALIDCALL;
    // The windowed flag is not consulted. Display and back buffer formats must be equal, so an
    // A8R8G8B8 back buffer on an X8R8G8B8 display is refused.
    if (!IsKnownDisplayFormat(displayFormat) || displayFormat != backBufferFormat ||
        InjectedDeviceFaults().rejectedFormats.count(displayFormat) != 0)
        return D3DERR_NOTAVAILABLE;
    return ProbeOpenGL().available ? D3D_OK : D3DERR_NOTAVAILABLE;
}

std::int32_t Direct3D8::GetDeviceCaps(std::uint32_t adapter, std::int32_t deviceType, DeviceCaps& out) const {
    if (adapter >= adapters_.size())
        return D3DERR_INVALIDCALL;
    const OpenGLInfo& gl = ProbeOpenGL();
    if (!gl.available)
        return D3DERR_NOTAVAILABLE;
    out = DeviceCaps{};
    out.DeviceType = deviceType;
    out.AdapterOrdinal = adapter;
    // The device type itself is not checked; only the hardware type reports hardware transform and
    // lighting.
    out.DevCaps = deviceType == D3DDEVTYPE_HAL ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0;
    out.MaxTextureWidth = out.MaxTextureHeight = static_cast<std::uint32_t>(gl.maxTextureSize);
    out.MaxActiveLights = 8;
    out.MaxVertexBlendMatrices = 4;
    out.MaxPrimitiveCount = 0xFFFFFF;
    out.MaxVertexIndex = 0xFFFFFF;
    return D3D_OK;
}

std::int32_t Direct3D8::GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t,
                                             AdapterIdentifier& out) const {
    if (adapter >= adapters_.size() || InjectedDeviceFaults().failEnumeration)
        return D3DERR_INVALIDCALL;
    const OpenGLInfo& gl = ProbeOpenGL();
    out.Driver = gl.vendor;
    // Without OpenGL the strings are empty and the description is " on " followed by the screen
    // name.
    out.Description = gl.renderer + " on " + adapters_[adapter].name;
    out.Version = gl.version;
    return D3D_OK;
}

std::int32_t Direct3D8::CreateDevice(std::uint32_t adapter, std::int32_t deviceType,
                                     DeviceWindow* focusWindow, std::int32_t behaviorFlags,
                                     PresentParameters& params,
                                     std::unique_ptr<Direct3DDevice>& device) const {
    // Cleared first so that every failing return leaves the caller without a device.
    device.reset();
    if (adapter >= adapters_.size())
        return D3DERR_INVALIDCALL;
    DeviceFaults& faults = InjectedDeviceFaults();
    // The count drops before the caps check and the creation, so an attempt that fails later still
    // uses up its allowance.
    if (deviceType == D3DDEVTYPE_HAL && faults.hardwareCreationsAllowed >= 0) {
        if (faults.hardwareCreationsAllowed == 0)
            return D3DERR_NOTAVAILABLE;
        --faults.hardwareCreationsAllowed;
    }
    if (deviceType == D3DDEVTYPE_REF && faults.failCreateReference)
        return D3DERR_NOTAVAILABLE;
    Direct3DDevice::Creation creation;
    creation.deviceType = deviceType;
    creation.behaviorFlags = behaviorFlags;
    creation.window = focusWindow;
    creation.presentParams = params;
    if (GetDeviceCaps(adapter, deviceType, creation.caps) != D3D_OK)
        return D3DERR_NOTAVAILABLE;
    device = Direct3DDevice::Create(creation);
    return device ? D3D_OK : D3DERR_NOTAVAILABLE;
}

} // namespace morvane
