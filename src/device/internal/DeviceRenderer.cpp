/*
 * Builds and tears down the GL objects a device draws with: a framebuffer of colour and depth
 * renderbuffers sized to the back buffer, one vertex array, two scratch buffers, and a cache of
 * shading programs keyed by their features. Create must run with the context current before any
 * draw. It builds one program through the same cache that draws use. BindLayout points attributes
 * at whatever array buffer is bound, and Read copies the framebuffer's colour back into an image.
 */
#include "device/internal/DeviceRenderer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace morvane::detail {

bool DeviceRenderer::Create(QOpenGLFunctions_3_3_Core& gl, QSize backBuffer, std::string& message) {
    // The defaults give Gouraud shading, one world matrix, lighting on, no vertex colour and no
    // texture; only the light count is raised, to one.
    ProgramFeatures common;
    common.lightCount = 1;
    // A null pointer means the driver refused the program, and the message already holds its log.
    if (!Program(gl, common, message))
        return false;
    gl.glGenRenderbuffers(1, &colorBuffer_);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, backBuffer.width(), backBuffer.height());
    gl.glGenRenderbuffers(1, &depthBuffer_);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
    // 24 bits rather than the 16 the creation asks for: the head's layers (lips over teeth over mouth
    // cavity) sit close together and would fight at 16.
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, backBuffer.width(), backBuffer.height());
    gl.glGenFramebuffers(1, &framebuffer_);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    // Status is checked once both attachments are in place; an incomplete framebuffer fails
    // creation with a message of its own.
    if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        message = "the back buffer could not be made";
        return false;
    }
    // The vertex array is left bound, and BindLayout sets attributes on whichever array is bound.
    gl.glGenVertexArrays(1, &vertexArray_);
    gl.glBindVertexArray(vertexArray_);
    gl.glGenBuffers(1, &scratchVertices_);
    gl.glGenBuffers(1, &scratchIndices_);
    return true;
}

void DeviceRenderer::Release(QOpenGLFunctions_3_3_Core& gl) {
    for (auto& [features, program] : programs_)
        program.Release(gl);
    programs_.clear();
    gl.glDeleteFramebuffers(1, &framebuffer_);
    gl.glDeleteRenderbuffers(1, &colorBuffer_);
    gl.glDeleteRenderbuffers(1, &depthBuffer_);
    gl.glDeleteVertexArrays(1, &vertexArray_);
    gl.glDeleteBuffers(1, &scratchVertices_);
    gl.glDeleteBuffers(1, &scratchIndices_);
    // Zeroing the names lets Release run again harmlessly, because glDelete* ignores the name
    // zero.
    framebuffer_ = colorBuffer_ = depthBuffer_ = vertexArray_ = scratchVertices_ = scratchIndices_ = 0;
}

FixedFunctionProgram* DeviceRenderer::Program(QOpenGLFunctions_3_3_Core& gl, const ProgramFeatures& features,
                                              std::string& message) {
    // Lookup uses ProgramFeatures' defaulted ordering, so draws whose features compare equal share
    // one program.
    if (const auto found = programs_.find(features); found != programs_.end())
        return &found->second;
    FixedFunctionProgram program;
    if (!program.Create(gl, features, message))
        return nullptr;
    // From here the map's copy owns the GL program; the local goes out of scope without Release.
    return &programs_.emplace(features, program).first->second;
}

void DeviceRenderer::BindLayout(QOpenGLFunctions_3_3_Core& gl, const VertexLayout& layout) {
    const auto stride = static_cast<GLsizei>(layout.stride);
    // Constant attribute values live in the common function set, not the core-profile class.
    QOpenGLFunctions& constant = *QOpenGLContext::currentContext()->functions();
    // With an array buffer bound, GL takes byte offsets in the pointer argument.
    auto at = [](int offset) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset)); };
    gl.glEnableVertexAttribArray(PositionAttribute);
    // Position is always three floats at offset 0, so blend weights start at byte 12.
    gl.glVertexAttribPointer(PositionAttribute, 3, GL_FLOAT, GL_FALSE, stride, at(0));
    if (layout.blendWeights > 0) {
        gl.glEnableVertexAttribArray(BlendWeightAttribute);
        gl.glVertexAttribPointer(BlendWeightAttribute, layout.blendWeights, GL_FLOAT, GL_FALSE, stride,
                                 at(12));
    } else {
        gl.glDisableVertexAttribArray(BlendWeightAttribute);
        // A disabled attribute reads its constant value, so a format without weights or normals
        // feeds zeros to the shader.
        constant.glVertexAttrib3f(BlendWeightAttribute, 0, 0, 0);
    }
    if (layout.normalOffset >= 0) {
        gl.glEnableVertexAttribArray(NormalAttribute);
        gl.glVertexAttribPointer(NormalAttribute, 3, GL_FLOAT, GL_FALSE, stride, at(layout.normalOffset));
    } else {
        gl.glDisableVertexAttribArray(NormalAttribute);
        constant.glVertexAttrib3f(NormalAttribute, 0, 0, 0);
    }
    if (layout.diffuseOffset >= 0) {
        // ARGB in a little-endian 32-bit word is the byte order B, G, R, A.
        gl.glEnableVertexAttribArray(DiffuseAttribute);
        // GL_BGRA as the size reorders the bytes, and GL_TRUE maps each 0..255 byte to 0..1.
        gl.glVertexAttribPointer(DiffuseAttribute, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                 at(layout.diffuseOffset));
    } else {
        gl.glDisableVertexAttribArray(DiffuseAttribute);
        // Formats without a diffuse colour read opaque white.
        constant.glVertexAttrib4f(DiffuseAttribute, 1, 1, 1, 1);
    }
    if (layout.texCoordOffset >= 0) {
        gl.glEnableVertexAttribArray(TexCoordAttribute);
        gl.glVertexAttribPointer(TexCoordAttribute, 2, GL_FLOAT, GL_FALSE, stride, at(layout.texCoordOffset));
    } else {
        gl.glDisableVertexAttribArray(TexCoordAttribute);
        constant.glVertexAttrib2f(TexCoordAttribute, 0, 0);
    }
}

QImage DeviceRenderer::Read(QOpenGLFunctions_3_3_Core& gl, QSize size) {
    QImage image(size, QImage::Format_RGBA8888);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    // RGBA rows are width × 4 bytes, always a multiple of 4, so this alignment matches the
    // QImage's rows with no padding.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    // OpenGL's rows run bottom-up.
    return image.mirrored(false, true);
}

} // namespace morvane::detail
