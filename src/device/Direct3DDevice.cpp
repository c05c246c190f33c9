/*
 * Keeps Direct3D 8-style device state in plain members: transforms, render states, lights,
 * material, bound texture and buffers, and viewport. That state turns into OpenGL work only in
 * Clear, the draw calls and Present. CreateContext builds the context: a hardware device draws on
 * its window's surface, any other type on an offscreen surface while the window switches to
 * raster. Every draw goes into the renderer's framebuffer of backBufferSize_, which Present copies
 * out. After a loss, TestCooperativeLevel tells when Reset may rebuild the context, and Reset also
 * puts every state back to its default.
 */
#include "device/Direct3DDevice.h"

#include "device/DeviceFaults.h"
#include "device/DeviceWindow.h"
#include "device/VertexFormat.h"
#include "device/internal/DeviceRenderer.h"
#include "device/internal/GLContextHolder.h"
#include "device/internal/SubBufferCopy.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <atomic>

namespace morvane {

using namespace d3d;

namespace {

// Light indices 0 to 63 are accepted by SetLight and LightEnable.
constexpr std::uint32_t MaxLightIndex = 64;
// The back buffer size used when the parameters give none and no window exists.
constexpr QSize FallbackBackBuffer(640, 480);
// Numbers the back buffers made in this process, so that a new one is never taken for an older one.
std::atomic<std::uint64_t> backBuffersMade{0};

QSurfaceFormat ContextFormat() {
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // Frames are drawn on demand, each one as soon as the voice asks for it: waiting for the display's
    // refresh would make every mouth late.
    format.setSwapInterval(0);
    // Frames are drawn into a back buffer of our own with its own depth buffer; the window's framebuffer
    // only receives finished frames, so depth and stencil there would be memory never used (two bytes and
    // more per pixel of the window, in system memory on a software renderer).
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    return format;
}

// Any blend value not listed falls back to GL_ONE.
GLenum BlendFactor(std::uint32_t value) {
    switch (value) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    default:
        return GL_ONE;
    }
}

// The position in the table is the compare value, so the entries must keep the order of the D3DCMP
// constants. Slot 0 and any value past the end give GL_LEQUAL.
GLenum DepthFunction(std::uint32_t value) {
    static constexpr GLenum functions[] = {GL_LEQUAL,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                           GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return value < std::size(functions) ? functions[value] : GL_LEQUAL;
}

// Reorders packed ARGB to r, g, b, a in 0..1: 0x80FF0000 gives (1, 0, 0, 128/255 ≈ 0.502).
ColorValue FromArgb(std::uint32_t argb) {
    return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
            ((argb >> 24) & 0xFF) / 255.0f};
}

// The four world matrices map to 0..3 by their distance from D3DTS_WORLD; any other state gives
// -1.
int WorldIndex(std::int32_t state) {
    return state >= D3DTS_WORLD && state <= D3DTS_WORLD3 ? state - D3DTS_WORLD : -1;
}

} // namespace

// A device is returned only if its first context was built; otherwise the caller gets null.
std::unique_ptr<Direct3DDevice> Direct3DDevice::Create(const Creation& creation) {
    std::unique_ptr<Direct3DDevice> device(new Direct3DDevice(creation));
    if (!device->CreateContext())
        return nullptr;
    return device;
}

Direct3DDevice::Direct3DDevice(const Creation& creation) : creation_(creation), window_(creation.window) {}

DeviceWindow* Direct3DDevice::Window() const {
    return window_.data();
}

Direct3DDevice::~Direct3DDevice() {
    // The renderer's GL objects are freed only if their context can still be made current. The
    // renderer goes before the holder that owns that context.
    if (context_ && context_->MakeCurrent() && renderer_)
        renderer_->Release(context_->gl());
    renderer_.reset();
    subBufferCopy_.reset();
    context_.reset();
}

// Each call starts from nothing and tears down any earlier renderer and context, so Reset can
// reuse it. Any failure leaves the device without a context.
bool Direct3DDevice::CreateContext() {
    renderer_.reset();
    subBufferCopy_.reset();
    windowHoldsFrame_ = false;
    presentedWindowSize_ = QSize();
    context_.reset();
    DeviceWindow* window = window_.data();
    // A context factory is used only for the non-hardware types. Such a context arrives already
    // created, so neither the format nor create() is applied to it, but it must still pass the
    // validity and version checks below.
    const bool adopted = creation_.deviceType != D3DDEVTYPE_HAL && creation_.makeContext;
    auto context = adopted ? creation_.makeContext() : std::make_unique<QOpenGLContext>();
    if (!context)
        return false;
    if (!adopted)
        context->setFormat(ContextFormat());
    std::unique_ptr<QOffscreenSurface> offscreen;
    QSurface* surface = nullptr;
    if (creation_.deviceType == D3DDEVTYPE_HAL) {
        if (!window || window->surfaceType() != QSurface::OpenGLSurface)
            return false;
        // The format must be on the window before its platform window exists, which is why
        // create() follows here when there is no handle yet.
        window->setFormat(ContextFormat());
        if (!window->handle())
            window->create();
        surface = window;
    } else {
        offscreen = std::make_unique<QOffscreenSurface>();
        offscreen->setFormat(ContextFormat());
        offscreen->create();
        if (!offscreen->isValid())
            return false;
        surface = offscreen.get();
        // A non-hardware device shows frames as images, so its window needs a raster surface.
        if (window)
            window->UseRasterSurface();
    }
    if ((!adopted && !context->create()) || !context->isValid() ||
        context->format().version() < qMakePair(3, 3))
        return false;
    auto holder = std::make_shared<detail::GLContextHolder>(
        std::move(context), surface, std::move(offscreen),
        creation_.deviceType == D3DDEVTYPE_HAL ? static_cast<QWindow*>(window) : nullptr);
    if (!holder->MakeCurrent())
        return false;

    const PresentParameters& params = creation_.presentParams;
    // The size is taken, in turn, from the parameters, the window's client size, 640x480 when
    // there is no window, and 1x1 as a last resort. Parameters of 0x0 on a 1000x750 window give
    // 1000x750; a window with an empty client area gives 1x1.
    backBufferSize_ = QSize(params.BackBufferWidth, params.BackBufferHeight);
    if (backBufferSize_.width() <= 0 || backBufferSize_.height() <= 0)
        backBufferSize_ = window ? window->ClientSize() : FallbackBackBuffer;
    if (backBufferSize_.width() <= 0 || backBufferSize_.height() <= 0)
        backBufferSize_ = QSize(1, 1);

    auto renderer = std::make_unique<detail::DeviceRenderer>();
    std::string message;
    if (!renderer->Create(holder->gl(), backBufferSize_, message)) {
        qWarning("3D device: %s", message.c_str());
        // Frees what the renderer made before it failed, while the new context is still current.
        renderer->Release(holder->gl());
        return false;
    }
    if (creation_.deviceType == D3DDEVTYPE_HAL)
        subBufferCopy_ = detail::SubBufferCopy::For(holder->context());
    context_ = std::move(holder);
    renderer_ = std::move(renderer);
    // Pre-incremented, so the first back buffer is 1 and 0 stays free to mean that there is no
    // back buffer.
    backBufferGeneration_ = ++backBuffersMade;
    // Every successful build, and so every Reset, discards all states set before it.
    ResetStates();
    return true;
}

void Direct3DDevice::ResetStates() {
    world_.fill(MatrixIdentity());
    view_ = projection_ = MatrixIdentity();
    // Every state not listed below starts at 0; depth testing follows EnableAutoDepthStencil in
    // the current parameters.
    renderStates_.fill(0);
    renderStates_[D3DRS_ZENABLE] = creation_.presentParams.EnableAutoDepthStencil ? 1 : 0;
    renderStates_[D3DRS_FILLMODE] = D3DFILL_SOLID;
    renderStates_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    renderStates_[D3DRS_ZWRITEENABLE] = 1;
    renderStates_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    renderStates_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    renderStates_[D3DRS_CULLMODE] = D3DCULL_CCW;
    renderStates_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    renderStates_[D3DRS_CLIPPING] = 1;
    renderStates_[D3DRS_LIGHTING] = 1;
    renderStates_[D3DRS_COLORVERTEX] = 1;
    lights_.clear();
    lightEnabled_.clear();
    material_ = Material8{};
    // Bound resources are dropped, so after a Reset the caller must bind texture, vertices and
    // indices again. The resources rebuild their GL objects on their next Bind.
    texture_.reset();
    stream_.reset();
    indices_.reset();
    // The viewport spans the whole back buffer with depths 0 to 1. An empty draw region means
    // drawing is not kept to any rectangle.
    viewport_ = Viewport{0, 0, backBufferSize_.width(), backBufferSize_.height(), 0, 1};
    drawRegion_ = QRect();
    inScene_ = false;
}

// False tells the caller to skip its GL work. A context found invalid here marks the device lost.
bool Direct3DDevice::EnsureCurrent() {
    if (lost_ || !context_ || !renderer_)
        return false;
    if (!context_->context().isValid()) {
        lost_ = true;
        return false;
    }
    return context_->MakeCurrent();
}

std::int32_t Direct3DDevice::TestCooperativeLevel() const {
    // Healthy means a valid context whose surface is still alive.
    const bool contextGone =
        lost_ || !context_ || !context_->context().isValid() || !context_->SurfaceAlive();
    if (!contextGone)
        return D3D_OK;
    const bool windowGone = creation_.deviceType == D3DDEVTYPE_HAL && (!window_ || !window_->handle());
    // DEVICELOST while holdLost_ is set or while a hardware device's window has no platform
    // window. Otherwise DEVICENOTRESET, which tells the caller a Reset may now succeed.
    return holdLost_ || windowGone ? D3DERR_DEVICELOST : D3DERR_DEVICENOTRESET;
}

// Also runs on a healthy device, where it rebuilds the context with the new parameters. The
// parameters are stored even when the rebuild fails, and a failure leaves the device lost.
std::int32_t Direct3DDevice::Reset(const PresentParameters& params) {
    if (TestCooperativeLevel() == D3DERR_DEVICELOST)
        return D3DERR_DEVICELOST;
    if (InjectedDeviceFaults().failReset)
        return D3DERR_NOTAVAILABLE;
    creation_.presentParams = params;
    lost_ = false;
    if (!CreateContext()) {
        lost_ = true;
        return D3DERR_NOTAVAILABLE;
    }
    return D3D_OK;
}

void Direct3DDevice::SimulateDeviceLoss() {
    // Drops the context and renderer as a real loss would. Clears and draws then do nothing until
    // a Reset, and TestCooperativeLevel reports the loss.
    renderer_.reset();
    subBufferCopy_.reset();
    windowHoldsFrame_ = false;
    context_.reset();
    lost_ = true;
}

std::int32_t Direct3DDevice::Clear(std::uint32_t flags, std::uint32_t argbColor, float z, std::uint32_t) {
    // A lost device answers D3D_OK and clears nothing.
    if (!EnsureCurrent())
        return D3D_OK;
    auto& gl = context_->gl();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, renderer_->Framebuffer());
    gl.glEnable(GL_SCISSOR_TEST);
    // Only the viewport, cut to the draw region, is cleared.
    const QRect scissor = ScissorRect();
    gl.glScissor(scissor.x(), scissor.y(), scissor.width(), scissor.height());
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        const ColorValue c = FromArgb(argbColor);
        gl.glClearColor(c.r, c.g, c.b, c.a);
        // glClear obeys the write masks, and a draw with Z writes off leaves the depth mask off,
        // so the mask of each buffer being cleared is opened first. Flags other than target and Z,
        // and the last argument, are not used.
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        gl.glClearDepth(z);
        gl.glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    gl.glClear(mask);
    gl.glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}

QRect Direct3DDevice::ScissorRect() const {
    QRect allowed(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
    if (!drawRegion_.isEmpty())
        allowed &= drawRegion_;
    // An empty intersection gives a zero rectangle, so scissored work touches nothing.
    if (allowed.isEmpty())
        return QRect(0, 0, 0, 0);
    // Flips top-down rows to OpenGL's bottom-up rows: on a 480-row back buffer, y 100 with height
    // 200 becomes y 480 - 100 - 200 = 180.
    return QRect(allowed.x(), backBufferSize_.height() - allowed.y() - allowed.height(), allowed.width(),
                 allowed.height());
}

PictureState Direct3DDevice::CurrentPictureState() const {
    PictureState state;
    // A device without a context reports generation 0, which no live back buffer has, so a state
    // taken from a lost device never matches a current one.
    state.backBufferGeneration = context_ ? backBufferGeneration_ : 0;
    state.backBufferSize = backBufferSize_;
    if (const DeviceWindow* window = window_.data())
        state.windowSize = window->ClientSize();
    state.view = view_;
    state.projection = projection_;
    state.renderStates = renderStates_;
    state.lights = lights_;
    state.lightEnabled = lightEnabled_;
    state.viewport = viewport_;
    return state;
}

std::int32_t Direct3DDevice::BeginScene() {
    // Only nesting is checked; the draw calls do not look at inScene_.
    if (inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

std::int32_t Direct3DDevice::EndScene() {
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

std::int32_t Direct3DDevice::Present(DeviceWindow* windowOverride, const QRect& changed) {
    // Unlike Clear and the draws, a lost device reports DEVICELOST here.
    if (!EnsureCurrent())
        return D3DERR_DEVICELOST;
    DeviceWindow* target = windowOverride ? windowOverride : window_.data();
    // Whatever happens below, only a copy of this frame to the device window leaves that window's back
    // buffer holding it.
    const bool windowHeldLastFrame = windowHoldsFrame_;
    windowHoldsFrame_ = false;
    if (!target)
        return D3D_OK;
    auto& gl = context_->gl();
    // A raster window gets a read-back image of the whole back buffer.
    if (target->UsesRasterSurface()) {
        target->PresentImage(renderer_->Read(gl, backBufferSize_));
        return D3D_OK;
    }
    // A hidden window gets nothing, and windowHoldsFrame_ stays false, so the next frame is copied
    // in full.
    if (!target->isExposed())
        return D3D_OK;
    if (target == context_->surface() && target->ClientSize() != presentedWindowSize_) {
        // A driver looks at the window's size again after a swap, which copies to the screen do not make:
        // without one the first frame after a resize would go to a back buffer of the old size. The swap
        // shows the window's last frame again, which the frame below then covers.
        presentedWindowSize_ = target->ClientSize();
        context_->context().swapBuffers(target);
    }
    // When a hardware device targets its own window at the back buffer's size, part of the frame
    // is copied without the full blit and swap below.
    if (subBufferCopy_ && target == context_->surface() && target->ClientSize() == backBufferSize_) {
        QRect area(QPoint(0, 0), backBufferSize_);
        // When the window still holds the last frame, only the changed rectangle needs copying;
        // otherwise the whole frame goes.
        if (windowHeldLastFrame && !changed.isEmpty())
            area &= changed;
        // A changed rectangle at y 20 with height 40 on a 480-row back buffer starts at row 480 -
        // 20 - 40 = 420 from the bottom.
        const QRect bottomUp(area.x(), backBufferSize_.height() - area.y() - area.height(), area.width(),
                             area.height());
        // A draw may have left the scissor test on, and that would clip the blit.
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer_->Framebuffer());
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->context().defaultFramebufferObject());
        if (!bottomUp.isEmpty()) {
            gl.glBlitFramebuffer(bottomUp.x(), bottomUp.y(), bottomUp.x() + bottomUp.width(),
                                 bottomUp.y() + bottomUp.height(), bottomUp.x(), bottomUp.y(),
                                 bottomUp.x() + bottomUp.width(), bottomUp.y() + bottomUp.height(),
                                 GL_COLOR_BUFFER_BIT, GL_NEAREST);
            // The same rectangle is then pushed from the window's back buffer to the screen.
            subBufferCopy_->Copy(*target, bottomUp);
        }
        windowHoldsFrame_ = true;
        return D3D_OK;
    }
    // Another window is drawn by making the device's context current on it; if that fails, nothing
    // is shown.
    if (target != context_->surface() && !context_->context().makeCurrent(target))
        return D3DERR_INVALIDCALL;
    const QSize client = target->ClientSize();
    // The whole back buffer is shown, whatever rectangle the last draws were kept to.
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer_->Framebuffer());
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->context().defaultFramebufferObject());
    gl.glBlitFramebuffer(0, 0, backBufferSize_.width(), backBufferSize_.height(), 0, 0, client.width(),
                         client.height(), GL_COLOR_BUFFER_BIT,
                         client == backBufferSize_ ? GL_NEAREST : GL_LINEAR);
    context_->context().swapBuffers(target);
    // The device's own surface is made current again, so later work draws where it expects.
    if (target != context_->surface())
        context_->MakeCurrent();
    return D3D_OK;
}

std::int32_t Direct3DDevice::SetTransform(std::int32_t state, const Matrix4& matrix) {
    // Only view, projection and the four world matrices are kept; any other state is refused.
    if (state == D3DTS_VIEW)
        view_ = matrix;
    else if (state == D3DTS_PROJECTION)
        projection_ = matrix;
    else if (const int index = WorldIndex(state); index >= 0)
        world_[index] = matrix;
    else
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

std::int32_t Direct3DDevice::GetTransform(std::int32_t state, Matrix4& matrix) const {
    if (state == D3DTS_VIEW)
        matrix = view_;
    else if (state == D3DTS_PROJECTION)
        matrix = projection_;
    else if (const int index = WorldIndex(state); index >= 0)
        matrix = world_[index];
    else
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

std::int32_t Direct3DDevice::SetRenderState(std::int32_t state, std::uint32_t value) {
    // States index a 256-entry array, and values outside it are refused.
    if (state < 0 || state >= static_cast<std::int32_t>(renderStates_.size()))
        return D3DERR_INVALIDCALL;
    renderStates_[state] = value;
    return D3D_OK;
}

std::uint32_t Direct3DDevice::GetRenderState(std::int32_t state) const {
    // An unknown state reads as 0, the same as a stored 0.
    if (state < 0 || state >= static_cast<std::int32_t>(renderStates_.size()))
        return 0;
    return renderStates_[state];
}

std::int32_t Direct3DDevice::SetLight(std::uint32_t index, const Light8& light) {
    if (index >= MaxLightIndex)
        return D3DERR_INVALIDCALL;
    // lights_ and lightEnabled_ grow together and must stay the same length, because DrawBound
    // reads both at each index. New slots start disabled: SetLight(5) on an empty device gives 6
    // slots, with 0 to 4 default-constructed.
    if (lights_.size() <= index) {
        lights_.resize(index + 1);
        lightEnabled_.resize(index + 1, false);
    }
    lights_[index] = light;
    return D3D_OK;
}

std::int32_t Direct3DDevice::GetLight(std::uint32_t index, Light8& light) const {
    // Slots filled by growth count as set and return their default light.
    if (index >= lights_.size())
        return D3DERR_INVALIDCALL;
    light = lights_[index];
    return D3D_OK;
}

std::int32_t Direct3DDevice::LightEnable(std::uint32_t index, bool enable) {
    if (index >= MaxLightIndex)
        return D3DERR_INVALIDCALL;
    // Every slot added by the growth, not just the one at index, gets this default light.
    // LightEnable(3) on an empty device makes four such lights with only light 3 enabled.
    if (lights_.size() <= index) {
        // Enabling a light never set gives the platform's default: white, pointing along +z.
        Light8 light;
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 0};
        light.Direction = {0, 0, 1};
        lights_.resize(index + 1, light);
        lightEnabled_.resize(index + 1, false);
    }
    lightEnabled_[index] = enable;
    return D3D_OK;
}

bool Direct3DDevice::GetLightEnable(std::uint32_t index) const {
    // An index never grown into reads as disabled.
    return index < lightEnabled_.size() && lightEnabled_[index];
}

std::int32_t Direct3DDevice::SetMaterial(const Material8& material) {
    material_ = material;
    return D3D_OK;
}

std::int32_t Direct3DDevice::SetTexture(std::uint32_t stage, std::shared_ptr<Texture8> texture) {
    // Only stage 0 exists.
    if (stage != 0)
        return D3DERR_INVALIDCALL;
    texture_ = std::move(texture);
    return D3D_OK;
}

std::int32_t Direct3DDevice::SetViewport(const Viewport& viewport) {
    // The viewport must lie inside the back buffer: on a 640-wide back buffer, x 600 with width
    // 100 reaches 700 and is refused. The depths are not checked.
    if (viewport.width <= 0 || viewport.height <= 0 || viewport.x < 0 || viewport.y < 0 ||
        viewport.x + viewport.width > backBufferSize_.width() ||
        viewport.y + viewport.height > backBufferSize_.height())
        return D3DERR_INVALIDCALL;
    viewport_ = viewport;
    return D3D_OK;
}

std::shared_ptr<Texture8> Direct3DDevice::CreateTexture(QImage image) {
    // Resources are not tied to this device; each one gets a GL object only on its first Bind in
    // some context.
    if (image.isNull())
        return nullptr;
    return std::make_shared<Texture8>(std::move(image));
}

std::shared_ptr<VertexBuffer8> Direct3DDevice::CreateVertexBuffer(std::uint32_t format,
                                                                  std::vector<std::byte> data) {
    return std::make_shared<VertexBuffer8>(format, std::move(data));
}

std::shared_ptr<IndexBuffer8> Direct3DDevice::CreateIndexBuffer(std::vector<std::uint32_t> indices) {
    return std::make_shared<IndexBuffer8>(std::move(indices));
}

std::int32_t Direct3DDevice::SetStreamSource(std::shared_ptr<VertexBuffer8> vertices) {
    // A null buffer is accepted here, and DrawIndexedPrimitive then refuses to draw.
    stream_ = std::move(vertices);
    return D3D_OK;
}

std::int32_t Direct3DDevice::SetIndices(std::shared_ptr<IndexBuffer8> indices) {
    indices_ = std::move(indices);
    return D3D_OK;
}

namespace detail {

// Everything a draw call needs from the device's state, gathered once per call.
struct DrawState {
    static void Apply(QOpenGLFunctions_3_3_Core& gl, const std::array<std::uint32_t, 256>& rs,
                      const Viewport& vp, QSize backBuffer, const QRect* scissor) {
        // Flips to bottom-up rows, as ScissorRect does.
        gl.glViewport(vp.x, backBuffer.height() - vp.y - vp.height, vp.width, vp.height);
        if (scissor) {
            gl.glEnable(GL_SCISSOR_TEST);
            gl.glScissor(scissor->x(), scissor->y(), scissor->width(), scissor->height());
        } else {
            gl.glDisable(GL_SCISSOR_TEST);
        }
        // The viewport's minZ and maxZ become the depth range.
        gl.glDepthRange(vp.minZ, vp.maxZ);
        if (rs[D3DRS_ZENABLE]) {
            gl.glEnable(GL_DEPTH_TEST);
            gl.glDepthFunc(DepthFunction(rs[D3DRS_ZFUNC]));
        } else {
            gl.glDisable(GL_DEPTH_TEST);
        }
        gl.glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        if (rs[D3DRS_ALPHABLENDENABLE]) {
            gl.glEnable(GL_BLEND);
            gl.glBlendFunc(BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND]));
        } else {
            gl.glDisable(GL_BLEND);
        }
        // Front faces are the ones that appear clockwise on screen; the cull mode names the winding culled.
        switch (rs[D3DRS_CULLMODE]) {
        case D3DCULL_NONE:
            gl.glDisable(GL_CULL_FACE);
            break;
        case D3DCULL_CW:
            gl.glEnable(GL_CULL_FACE);
            gl.glFrontFace(GL_CCW);
            gl.glCullFace(GL_BACK);
            break;
        default:
            gl.glEnable(GL_CULL_FACE);
            gl.glFrontFace(GL_CW);
            gl.glCullFace(GL_BACK);
            break;
        }
        // Flat shading takes the colour of a triangle's first vertex.
        gl.glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        // D3DFILL_POINT draws points and D3DFILL_WIREFRAME draws lines; any other value fills.
        const std::uint32_t fill = rs[D3DRS_FILLMODE];
        gl.glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT       ? GL_POINT
                                            : fill == D3DFILL_WIREFRAME ? GL_LINE
                                                                        : GL_FILL);
    }
};

} // namespace detail

std::int32_t Direct3DDevice::DrawIndexedPrimitive(std::int32_t primitiveType, std::uint32_t startIndex,
                                                  std::uint32_t primitiveCount) {
    if (primitiveType != D3DPT_TRIANGLELIST || !stream_ || !indices_)
        return D3DERR_INVALIDCALL;
    const VertexLayout layout = DescribeVertexFormat(stream_->Format());
    const std::size_t available = indices_->Indices().size();
    // The range is checked in whole triangles: with 30 indices and startIndex 6, at most (30 - 6)
    // / 3 = 8 primitives are allowed.
    if (!layout.valid || startIndex > available || primitiveCount > (available - startIndex) / 3)
        return D3DERR_INVALIDCALL;
    // A zero count or a lost device succeeds without drawing.
    if (primitiveCount == 0 || !EnsureCurrent())
        return D3D_OK;
    auto& gl = context_->gl();
    // The renderer's vertex array is bound first, because Bind may upload through
    // GL_ELEMENT_ARRAY_BUFFER, and that binding belongs to whichever vertex array is bound.
    gl.glBindVertexArray(renderer_->VertexArray());
    gl.glBindBuffer(GL_ARRAY_BUFFER, stream_->Bind(context_));
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->Bind(context_));
    detail::DeviceRenderer::BindLayout(gl, layout);
    DrawBound(layout, startIndex, primitiveCount);
    return D3D_OK;
}

std::int32_t Direct3DDevice::DrawIndexedPrimitiveUP(std::int32_t primitiveType, std::uint32_t format,
                                                    std::span<const std::byte> vertices,
                                                    std::span<const std::uint32_t> indices) {
    const VertexLayout layout = DescribeVertexFormat(format);
    if (primitiveType != D3DPT_TRIANGLELIST || !layout.valid || indices.size() % 3 != 0)
        return D3DERR_INVALIDCALL;
    const std::size_t vertexCount = vertices.size() / static_cast<std::size_t>(layout.stride);
    // Every index must name a whole vertex: 96 bytes at a stride of 32 hold 3 vertices, so index 3
    // is refused.
    for (std::uint32_t index : indices)
        if (index >= vertexCount)
            return D3DERR_INVALIDCALL;
    if (indices.empty() || !EnsureCurrent())
        return D3D_OK;
    auto& gl = context_->gl();
    gl.glBindVertexArray(renderer_->VertexArray());
    gl.glBindBuffer(GL_ARRAY_BUFFER, renderer_->ScratchVertices());
    // The caller's data is copied into the renderer's scratch buffers on every call and used once.
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size()), vertices.data(),
                    GL_STREAM_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, renderer_->ScratchIndices());
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size_bytes()), indices.data(),
                    GL_STREAM_DRAW);
    detail::DeviceRenderer::BindLayout(gl, layout);
    DrawBound(layout, 0, static_cast<std::uint32_t>(indices.size() / 3));
    return D3D_OK;
}

void Direct3DDevice::DrawBound(const VertexLayout& layout, std::uint32_t startIndex,
                               std::uint32_t primitiveCount) {
    // The observer sees each draw before any GL work, so it also sees draws whose program later
    // fails; only world matrix 0 is passed to it.
    if (drawObserver_)
        drawObserver_(DrawRecord{world_[0], material_, texture_.get(),
                                 renderStates_[D3DRS_ALPHABLENDENABLE] != 0, primitiveCount});
    auto& gl = context_->gl();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, renderer_->Framebuffer());
    const QRect scissor = ScissorRect();
    detail::DrawState::Apply(gl, renderStates_, viewport_, backBufferSize_,
                             drawRegion_.isEmpty() ? nullptr : &scissor);

    detail::ShadingInputs in;
    in.world = world_;
    in.viewProjection = MatrixMultiply(view_, projection_);
    const std::uint32_t blend = renderStates_[D3DRS_VERTEXBLEND];
    // A vertex-blend state is used as a weight count, capped by the weights the layout carries,
    // and that count plus one matrices are used. Any other value uses world matrix 0 alone.
    in.blendMatrices = blend >= D3DVBF_1WEIGHTS && blend <= D3DVBF_3WEIGHTS
                           ? static_cast<int>(std::min<std::uint32_t>(blend, layout.blendWeights)) + 1
                           : 1;
    in.lighting = renderStates_[D3DRS_LIGHTING] != 0;
    // Vertex colours are used only when the layout has a diffuse colour.
    in.vertexColor = renderStates_[D3DRS_COLORVERTEX] != 0 && layout.diffuseOffset >= 0;
    in.globalAmbient = FromArgb(renderStates_[D3DRS_AMBIENT]);
    in.material = material_;
    // Enabled directional lights are taken in index order until detail::MaxActiveLights have been
    // taken; the rest are ignored.
    for (std::size_t i = 0; i < lights_.size() && in.lightCount < detail::MaxActiveLights; ++i) {
        // Only directional lights: the program's scenes use no other kind.
        if (!lightEnabled_[i] || lights_[i].Type != D3DLIGHT_DIRECTIONAL)
            continue;
        in.lightDirection[in.lightCount] = lights_[i].Direction;
        in.lightDiffuse[in.lightCount] = lights_[i].Diffuse;
        in.lightAmbient[in.lightCount] = lights_[i].Ambient;
        ++in.lightCount;
    }
    in.textured = texture_ != nullptr;
    if (texture_) {
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, texture_->Bind(context_));
    }
    const auto shading =
        renderStates_[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? detail::Shading::Flat : detail::Shading::Gouraud;
    std::string message;
    // Programs are chosen by the features that the shading and inputs need. If a program cannot be
    // made, a warning is logged and the draw is skipped.
    detail::FixedFunctionProgram* program =
        renderer_->Program(gl, detail::ProgramFeatures::Of(shading, in), message);
    if (!program) {
        qWarning("3D device: %s", message.c_str());
        return;
    }
    program->Use(gl, in);
    // The offset is in bytes into the bound index buffer, so startIndex 6 starts 24 bytes in.
    gl.glDrawElements(
        GL_TRIANGLES, static_cast<GLsizei>(primitiveCount * 3), GL_UNSIGNED_INT,
        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(startIndex) * sizeof(std::uint32_t)));
}

// A lost device gives a null image.
QImage Direct3DDevice::ReadBackBuffer() {
    if (!EnsureCurrent())
        return {};
    return renderer_->Read(context_->gl(), backBufferSize_);
}

void Direct3DDevice::Finish() {
    // Blocks until the GPU has finished all queued work; a lost device does nothing.
    if (EnsureCurrent())
        context_->gl().glFinish();
}

} // namespace morvane
