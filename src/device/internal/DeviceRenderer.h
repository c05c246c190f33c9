#pragma once
// The GL objects a device needs besides the managed resources: the back buffer (a framebuffer object with
// colour and depth), the vertex array, the shading programs and a scratch buffer pair for drawing from
// memory. All of it lives in one context and is made again after a reset. Programs are built the first
// time a draw needs their features; the most common one is built at once, so that a driver that cannot
// compile them fails the device's creation rather than its first frame.

#include "device/VertexFormat.h"
#include "device/internal/FixedFunctionProgram.h"

#include <QImage>
#include <QSize>

#include <map>
#include <string>

namespace morvane::detail {

class DeviceRenderer {
public:
    bool Create(QOpenGLFunctions_3_3_Core& gl, QSize backBuffer, std::string& message);
    void Release(QOpenGLFunctions_3_3_Core& gl);

    GLuint Framebuffer() const { return framebuffer_; }
    GLuint ScratchVertices() const { return scratchVertices_; }
    GLuint ScratchIndices() const { return scratchIndices_; }
    GLuint VertexArray() const { return vertexArray_; }
    // The program for a set of features, built when first asked for; null (with the log in the message)
    // when the driver refuses it.
    FixedFunctionProgram* Program(QOpenGLFunctions_3_3_Core& gl, const ProgramFeatures& features,
                                  std::string& message);

    // Points the attributes of the bound vertex array at the bound array buffer.
    static void BindLayout(QOpenGLFunctions_3_3_Core& gl, const VertexLayout& layout);
    QImage Read(QOpenGLFunctions_3_3_Core& gl, QSize size);

private:
    GLuint framebuffer_ = 0, colorBuffer_ = 0, depthBuffer_ = 0, vertexArray_ = 0;
    GLuint scratchVertices_ = 0, scratchIndices_ = 0;
    std::map<ProgramFeatures, FixedFunctionProgram> programs_;
};

} // namespace morvane::detail
