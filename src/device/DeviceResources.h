#pragma once
// Textures, vertex buffers and index buffers of the managed pool: each keeps its data in memory and
// (re)creates its GL object on first use in a context, so a device reset loses nothing and reloads nothing.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class QOpenGLFunctions_3_3_Core;

namespace morvane {

namespace detail {
class GLContextHolder;
}

class ManagedGLObject {
public:
    ManagedGLObject() = default;
    virtual ~ManagedGLObject() = default;
    ManagedGLObject(const ManagedGLObject&) = delete;
    ManagedGLObject& operator=(const ManagedGLObject&) = delete;

    // The GL name in the given context, uploading the memory copy when the name is missing or stale.
    unsigned Bind(const std::shared_ptr<detail::GLContextHolder>& holder);
    // How often the data went to the GPU (tests check that a reset re-uploads and never reloads).
    int UploadCount() const { return uploads_; }

protected:
    void MarkDirty() { dirty_ = true; }
    void ReleaseName();
    virtual unsigned Create(QOpenGLFunctions_3_3_Core& gl) = 0;
    virtual void Update(QOpenGLFunctions_3_3_Core& gl, unsigned name) = 0;
    virtual void Delete(QOpenGLFunctions_3_3_Core& gl, unsigned name) = 0;

private:
    std::weak_ptr<detail::GLContextHolder> owner_;
    unsigned name_ = 0;
    bool dirty_ = false;
    int uploads_ = 0;
};

class Texture8 final : public ManagedGLObject {
public:
    // The picture is kept as 8-bit RGBA, top row first (v = 0 is the top edge).
    explicit Texture8(QImage image);
    ~Texture8() override;
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    int LevelCount() const;
    const QImage& Image() const { return image_; }

private:
    unsigned Create(QOpenGLFunctions_3_3_Core& gl) override;
    void Update(QOpenGLFunctions_3_3_Core& gl, unsigned name) override;
    void Delete(QOpenGLFunctions_3_3_Core& gl, unsigned name) override;
    QImage image_;
};

class VertexBuffer8 final : public ManagedGLObject {
public:
    VertexBuffer8(std::uint32_t format, std::vector<std::byte> data);
    ~VertexBuffer8() override;
    std::uint32_t Format() const { return format_; }
    std::size_t SizeInBytes() const { return data_.size(); }
    std::size_t VertexCount() const;
    std::span<const std::byte> Data() const { return data_; }
    // Writable view of the vertices; the GPU copy follows on the next draw.
    std::span<std::byte> Lock();
    void Unlock() { MarkDirty(); }

private:
    unsigned Create(QOpenGLFunctions_3_3_Core& gl) override;
    void Update(QOpenGLFunctions_3_3_Core& gl, unsigned name) override;
    void Delete(QOpenGLFunctions_3_3_Core& gl, unsigned name) override;
    std::uint32_t format_;
    std::vector<std::byte> data_;
};

class IndexBuffer8 final : public ManagedGLObject {
public:
    explicit IndexBuffer8(std::vector<std::uint32_t> indices);
    ~IndexBuffer8() override;
    std::span<const std::uint32_t> Indices() const { return indices_; }
    std::span<std::uint32_t> Lock() { return indices_; }
    void Unlock() { MarkDirty(); }

private:
    unsigned Create(QOpenGLFunctions_3_3_Core& gl) override;
    void Update(QOpenGLFunctions_3_3_Core& gl, unsigned name) override;
    void Delete(QOpenGLFunctions_3_3_Core& gl, unsigned name) override;
    std::vector<std::uint32_t> indices_;
};

} // namespace morvane
