#pragma once
// The 3D device: the operations of the platform's device interface on OpenGL 3.3 core. Frames are drawn
// into a back buffer of the size the device was created with; Present shows it in the device window
// (stretched to the window's current size) or, for a reference device, copies it there as a picture.

#include "device/D3DConstants.h"
#include "device/D3DMath.h"
#include "device/D3DTypes.h"
#include "device/DeviceResources.h"
#include "device/PictureState.h"
#include "device/VertexFormat.h"

#include <QImage>
#include <QPointer>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class QOpenGLContext;

namespace morvane {

class DeviceWindow;

namespace detail {
class GLContextHolder;
class DeviceRenderer;
class SubBufferCopy;
} // namespace detail

// What one draw call was given; tests of drawing order watch draws through it.
struct DrawRecord {
    Matrix4 world;
    Material8 material;
    const Texture8* texture = nullptr;
    bool alphaBlend = false;
    std::uint32_t primitiveCount = 0;
};

class Direct3DDevice {
public:
    struct Creation {
        std::int32_t deviceType = d3d::D3DDEVTYPE_HAL;
        std::int32_t behaviorFlags = d3d::D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        DeviceWindow* window = nullptr;
        PresentParameters presentParams;
        DeviceCaps caps;
        // Offscreen devices only: makes the context to draw with, already created (a context adopted from
        // EGL's surfaceless platform, where the window system's contexts cannot be made); empty for a new
        // one.
        std::function<std::unique_ptr<QOpenGLContext>()> makeContext;
    };

    // Null when no context can be made for the window (the caller reports the failure).
    static std::unique_ptr<Direct3DDevice> Create(const Creation& creation);
    ~Direct3DDevice();
    Direct3DDevice(const Direct3DDevice&) = delete;
    Direct3DDevice& operator=(const Direct3DDevice&) = delete;

    std::int32_t DeviceType() const { return creation_.deviceType; }
    DeviceCaps GetDeviceCaps() const { return creation_.caps; }
    DeviceWindow* Window() const;
    QSize BackBufferSize() const { return backBufferSize_; }

    // 0 while usable; D3DERR_DEVICENOTRESET once a lost device can be reset; D3DERR_DEVICELOST before that.
    std::int32_t TestCooperativeLevel() const;
    // Makes a new context and back buffer, and puts every state back to its default; managed resources
    // upload themselves again from their memory copies when next used.
    std::int32_t Reset(const PresentParameters& params);

    std::int32_t Clear(std::uint32_t flags, std::uint32_t argbColor, float z, std::uint32_t stencil);
    std::int32_t BeginScene();
    std::int32_t EndScene();
    // window override 0 (null) presents to the device window. changed, when given, is the only part of the
    // back buffer (pixels, top row 0) that differs from the frame presented before; where the window system
    // can put part of a window on screen, only that part is copied.
    std::int32_t Present(DeviceWindow* windowOverride = nullptr, const QRect& changed = QRect());

    std::int32_t SetTransform(std::int32_t state, const Matrix4& matrix);
    std::int32_t GetTransform(std::int32_t state, Matrix4& matrix) const;
    std::int32_t SetRenderState(std::int32_t state, std::uint32_t value);
    std::uint32_t GetRenderState(std::int32_t state) const;
    std::int32_t SetLight(std::uint32_t index, const Light8& light);
    std::int32_t GetLight(std::uint32_t index, Light8& light) const;
    std::int32_t LightEnable(std::uint32_t index, bool enable);
    bool GetLightEnable(std::uint32_t index) const;
    std::int32_t SetMaterial(const Material8& material);
    const Material8& GetMaterial() const { return material_; }
    std::int32_t SetTexture(std::uint32_t stage, std::shared_ptr<Texture8> texture);
    const std::shared_ptr<Texture8>& GetTexture() const { return texture_; }
    Viewport GetViewport() const { return viewport_; }
    std::int32_t SetViewport(const Viewport& viewport);

    // Resources of the managed pool.
    std::shared_ptr<Texture8> CreateTexture(QImage image);
    std::shared_ptr<VertexBuffer8> CreateVertexBuffer(std::uint32_t format, std::vector<std::byte> data);
    std::shared_ptr<IndexBuffer8> CreateIndexBuffer(std::vector<std::uint32_t> indices);

    std::int32_t SetStreamSource(std::shared_ptr<VertexBuffer8> vertices);
    std::int32_t SetIndices(std::shared_ptr<IndexBuffer8> indices);
    // Draws primitiveCount triangles of the indexed list from startIndex, with the current stream and
    // indices, and the current transforms, lights, material, texture and render states.
    std::int32_t DrawIndexedPrimitive(std::int32_t primitiveType, std::uint32_t startIndex,
                                      std::uint32_t primitiveCount);
    // The same from memory (small or changing geometry).
    std::int32_t DrawIndexedPrimitiveUP(std::int32_t primitiveType, std::uint32_t format,
                                        std::span<const std::byte> vertices,
                                        std::span<const std::uint32_t> indices);

    // Keeps Clear and every draw inside a rectangle of the back buffer (pixels, top row 0) until an empty
    // rectangle lifts the limit; outside it the back buffer keeps what earlier frames left there. The
    // back buffer is not a swap chain but one target that lasts from creation to reset, so redrawing only
    // the part of a picture that changed is enough.
    void SetDrawRegion(const QRect& region) { drawRegion_ = region; }
    QRect DrawRegion() const { return drawRegion_; }
    // What a draw of the same scene would give now (see PictureState).
    PictureState CurrentPictureState() const;

    // The back buffer as it is now, top row first.
    QImage ReadBackBuffer();
    // Waits until the device has finished every command given so far.
    void Finish();

    // Loses the device as a driver reset or a vanished window would. While recovery is held back,
    // TestCooperativeLevel keeps reporting the device lost.
    void SimulateDeviceLoss();
    void HoldLost(bool hold) { holdLost_ = hold; }
    void SetDrawObserver(std::function<void(const DrawRecord&)> observer) {
        drawObserver_ = std::move(observer);
    }

private:
    explicit Direct3DDevice(const Creation& creation);
    bool CreateContext();
    void ResetStates();
    bool EnsureCurrent();
    void DrawBound(const VertexLayout& layout, std::uint32_t startIndex, std::uint32_t primitiveCount);
    // The rectangle Clear and the draws may touch, in OpenGL's bottom-up pixels.
    QRect ScissorRect() const;

    Creation creation_;
    QPointer<DeviceWindow> window_; // the window may go first; the device then counts as lost
    std::shared_ptr<detail::GLContextHolder> context_;
    std::unique_ptr<detail::DeviceRenderer> renderer_;
    std::unique_ptr<detail::SubBufferCopy> subBufferCopy_;
    // The device window's own back buffer holds the frame last presented (only while frames are copied to
    // the screen rather than swapped).
    bool windowHoldsFrame_ = false;
    QSize presentedWindowSize_; // the device window's size at the last present to it
    QSize backBufferSize_;
    std::uint64_t backBufferGeneration_ = 0;
    QRect drawRegion_;
    bool lost_ = false;
    bool holdLost_ = false;

    std::array<Matrix4, 4> world_;
    Matrix4 view_, projection_;
    std::array<std::uint32_t, 256> renderStates_{};
    std::vector<Light8> lights_;
    std::vector<bool> lightEnabled_;
    Material8 material_;
    std::shared_ptr<Texture8> texture_;
    std::shared_ptr<VertexBuffer8> stream_;
    std::shared_ptr<IndexBuffer8> indices_;
    Viewport viewport_;
    bool inScene_ = false;
    std::function<void(const DrawRecord&)> drawObserver_;
};

} // namespace morvane
