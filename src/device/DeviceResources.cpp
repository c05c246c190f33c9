/*
 * Managed GPU resources keep their data in process memory and hand out a GL name per context
 * through Bind. Bind creates the object in the asking context, re-uploads it after Unlock marked
 * it dirty, or else returns the cached name. Derived types supply Create, Update and Delete, and
 * Create calls Update so a fresh name always starts filled. The owning context is held weakly, so
 * after a context is replaced the next Bind sees a different holder and rebuilds the object from
 * the memory copy.
 */
#include "device/DeviceResources.h"

#include "device/VertexFormat.h"
#include "device/internal/GLContextHolder.h"

#include <algorithm>
#include <bit>

namespace morvane {

// A holder other than the last one, or no name yet, means a fresh object in this context; a dirty
// flag alone means the same name gets new data. Either way uploads_ grows by one, and the holder's
// context is left current on return.
unsigned ManagedGLObject::Bind(const std::shared_ptr<detail::GLContextHolder>& holder) {
    auto owner = owner_.lock();
    if (owner != holder || name_ == 0) {
        // A name from a context that is gone died with it; one from another living context is freed there.
        if (owner && name_ != 0 && owner->MakeCurrent())
            Delete(owner->gl(), name_);
        holder->MakeCurrent();
        name_ = Create(holder->gl());
        owner_ = holder;
        dirty_ = false;
        ++uploads_;
    } else if (dirty_) {
        Update(holder->gl(), name_);
        dirty_ = false;
        ++uploads_;
    }
    return name_;
}

// Deletes the name in its own context and then makes the previously current context current again,
// so freeing a resource does not change which context the caller draws with. If the owning context
// is gone, the name is only forgotten.
void ManagedGLObject::ReleaseName() {
    if (auto owner = owner_.lock(); owner && name_ != 0) {
        QOpenGLContext* previous = QOpenGLContext::currentContext();
        QSurface* previousSurface = previous ? previous->surface() : nullptr;
        if (owner->MakeCurrent())
            Delete(owner->gl(), name_);
        if (previous && previous != &owner->context())
            previous->makeCurrent(previousSurface);
    }
    name_ = 0;
}

Texture8::Texture8(QImage image) : image_(std::move(image).convertToFormat(QImage::Format_RGBA8888)) {}

// Called here and not from the base destructor, because by the time the base destructor runs the
// Delete override can no longer be reached.
Texture8::~Texture8() {
    ReleaseName();
}

// One level per halving of the larger side down to 1: 256x128 gives bit_width(256) = 9 levels, and
// an empty image counts as 1.
int Texture8::LevelCount() const {
    const int largest = std::max(1, std::max(image_.width(), image_.height()));
    return std::bit_width(static_cast<unsigned>(largest));
}

unsigned Texture8::Create(QOpenGLFunctions_3_3_Core& gl) {
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    Update(gl, name);
    return name;
}

void Texture8::Update(QOpenGLFunctions_3_3_Core& gl, unsigned name) {
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, name);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Row length is counted in pixels (4 bytes each in RGBA8888), so padding at the end of a
    // QImage row is skipped. It is set back to 0 afterwards so later uploads do not inherit it.
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image_.bytesPerLine() / 4));
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image_.width(), image_.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    image_.constBits());
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Mipmaps are rebuilt on every upload; without them the mipmapped minification filter would
    // leave the texture incomplete.
    gl.glGenerateMipmap(GL_TEXTURE_2D);
    // Trilinear filtering: the avatar is seen at many distances, and point sampling shimmers.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

void Texture8::Delete(QOpenGLFunctions_3_3_Core& gl, unsigned name) {
    GLuint n = name;
    gl.glDeleteTextures(1, &n);
}

VertexBuffer8::VertexBuffer8(std::uint32_t format, std::vector<std::byte> data)
    : format_(format), data_(std::move(data)) {}

VertexBuffer8::~VertexBuffer8() {
    ReleaseName();
}

// Partial trailing vertices are dropped: 100 bytes at a stride of 32 give 3 vertices, and an
// unknown format gives 0.
std::size_t VertexBuffer8::VertexCount() const {
    const VertexLayout layout = DescribeVertexFormat(format_);
    return layout.valid ? data_.size() / static_cast<std::size_t>(layout.stride) : 0;
}

std::span<std::byte> VertexBuffer8::Lock() {
    return data_;
}

unsigned VertexBuffer8::Create(QOpenGLFunctions_3_3_Core& gl) {
    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    Update(gl, name);
    return name;
}

void VertexBuffer8::Update(QOpenGLFunctions_3_3_Core& gl, unsigned name) {
    gl.glBindBuffer(GL_ARRAY_BUFFER, name);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data_.size()), data_.data(), GL_STATIC_DRAW);
}

void VertexBuffer8::Delete(QOpenGLFunctions_3_3_Core& gl, unsigned name) {
    GLuint n = name;
    gl.glDeleteBuffers(1, &n);
}

IndexBuffer8::IndexBuffer8(std::vector<std::uint32_t> indices) : indices_(std::move(indices)) {}

IndexBuffer8::~IndexBuffer8() {
    ReleaseName();
}

unsigned IndexBuffer8::Create(QOpenGLFunctions_3_3_Core& gl) {
    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    Update(gl, name);
    return name;
}

void IndexBuffer8::Update(QOpenGLFunctions_3_3_Core& gl, unsigned name) {
    // Element buffers bind to the vertex array object; the device keeps one bound while it draws.
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(std::uint32_t)),
                    indices_.data(), GL_STATIC_DRAW);
}

void IndexBuffer8::Delete(QOpenGLFunctions_3_3_Core& gl, unsigned name) {
    GLuint n = name;
    gl.glDeleteBuffers(1, &n);
}

} // namespace morvane
