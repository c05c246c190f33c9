#pragma once
// The shader programs that reproduce the platform's fixed-function pipeline: directional lights with
// diffuse and ambient colours, the material record, global ambient, Gouraud (or flat) shading, vertex
// blending with up to four world matrices, and texture stage 0 modulating the lit colour.
//
// One program is built for each combination of those features a draw uses, with the feature choices
// fixed in its source: a software rasteriser runs the shaders per vertex and per pixel, and loops or
// texture reads that a draw does not need cost it as much as the ones it does. Every variant computes
// the same formula in the same order, so the choice of variant never changes a pixel.

#include "device/D3DMath.h"
#include "device/D3DTypes.h"

#include <QOpenGLFunctions_3_3_Core>

#include <array>
#include <compare>
#include <string>

namespace morvane::detail {

inline constexpr int MaxActiveLights = 8;
inline constexpr int MaxBlendMatrices = 4;

// Vertex attribute locations shared by the programs and the draw code.
inline constexpr GLuint PositionAttribute = 0;
inline constexpr GLuint BlendWeightAttribute = 1;
inline constexpr GLuint NormalAttribute = 2;
inline constexpr GLuint DiffuseAttribute = 3;
inline constexpr GLuint TexCoordAttribute = 4;

struct ShadingInputs {
    std::array<Matrix4, MaxBlendMatrices> world;
    Matrix4 viewProjection;
    int blendMatrices = 1;
    bool lighting = true;
    bool vertexColor = false;
    bool textured = false;
    ColorValue globalAmbient;
    Material8 material;
    int lightCount = 0;
    std::array<Vector3, MaxActiveLights> lightDirection{};
    std::array<ColorValue, MaxActiveLights> lightDiffuse{};
    std::array<ColorValue, MaxActiveLights> lightAmbient{};
};

enum class Shading { Gouraud, Flat };

// The features that select a program. Inputs a variant ignores are left at their defaults, so that
// draws differing only in them share one program.
struct ProgramFeatures {
    Shading shading = Shading::Gouraud;
    int blendMatrices = 1;
    bool lighting = true;
    bool vertexColor = false;
    bool textured = false;
    int lightCount = 0;

    static ProgramFeatures Of(Shading shading, const ShadingInputs& inputs);
    auto operator<=>(const ProgramFeatures&) const = default;
};

class FixedFunctionProgram {
public:
    // Compiles and links; false (with the log in the message) when the driver refuses.
    bool Create(QOpenGLFunctions_3_3_Core& gl, const ProgramFeatures& features, std::string& message);
    void Release(QOpenGLFunctions_3_3_Core& gl);
    void Use(QOpenGLFunctions_3_3_Core& gl, const ShadingInputs& inputs);

private:
    struct Locations {
        GLint world = -1, normalMatrix = -1, viewProjection = -1, globalAmbient = -1, materialDiffuse = -1,
              materialAmbient = -1, materialEmissive = -1, lightDirection = -1, lightDiffuse = -1,
              lightAmbient = -1, texture = -1;
    };
    GLuint program_ = 0;
    ProgramFeatures features_;
    Locations at_;
};

} // namespace morvane::detail
