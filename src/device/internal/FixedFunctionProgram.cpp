/*
 * Builds shader programs that emulate fixed-function lighting and vertex blending, and feeds them
 * a draw's state. Each variant is the same pair of GLSL sources with a version line and feature
 * defines prepended, so the preprocessor strips what a variant lacks. Of reduces a draw's inputs
 * to the features that pick a program. Create compiles, links and records uniform locations, and
 * Use uploads the world, view-projection, normal, material and light uniforms for each draw. Use
 * needs a successful Create and a current context; uniforms a variant dropped sit at location -1,
 * and their uploads are ignored.
 */
#include "device/internal/FixedFunctionProgram.h"

#include <algorithm>

namespace morvane::detail {

namespace {

// Lighting is done per vertex, in world space: with directional lights only, that equals the camera-space
// lighting of the original pipeline. Normals are renormalised after the world transform, so a scaled frame
// is lit like an unscaled one. With one world matrix the blend is the plain transform (a weight of exactly
// one); the lights' loop has a fixed length so that the compiler unrolls it.
const char* const VertexSource = R"(
uniform mat4 uWorld[BLEND_MATRICES];
uniform mat4 uViewProjection;

layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aBlendWeights;
layout(location = 2) in vec3 aNormal;
layout(location = 3) in vec4 aDiffuse;
layout(location = 4) in vec2 aTexCoord;

SHADING out vec4 vColor;
#if TEXTURED
out vec2 vTexCoord;
#endif

#if LIGHTING
uniform mat3 uNormalMatrix[BLEND_MATRICES];
uniform vec4 uGlobalAmbient;
uniform vec4 uMaterialDiffuse;
uniform vec4 uMaterialAmbient;
uniform vec4 uMaterialEmissive;
#if LIGHT_COUNT > 0
uniform vec3 uLightDirection[LIGHT_COUNT];
uniform vec4 uLightDiffuse[LIGHT_COUNT];
uniform vec4 uLightAmbient[LIGHT_COUNT];
#endif
#endif

void main() {
#if BLEND_MATRICES == 1
    vec4 position = uWorld[0] * vec4(aPosition, 1.0);
#if LIGHTING
    vec3 normal = uNormalMatrix[0] * aNormal;
#endif
#else
    vec4 position = vec4(0.0);
    vec3 normal = vec3(0.0);
    float remaining = 1.0;
    for (int i = 0; i < BLEND_MATRICES; ++i) {
        float weight = (i == BLEND_MATRICES - 1) ? remaining : aBlendWeights[i];
        remaining -= weight;
        position += weight * (uWorld[i] * vec4(aPosition, 1.0));
#if LIGHTING
        normal += weight * (uNormalMatrix[i] * aNormal);
#endif
    }
#endif
    gl_Position = uViewProjection * position;
    // Depth runs 0..1 in the projection; OpenGL clips -w..w.
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;

#if !LIGHTING
#if VERTEX_COLOR
    vColor = aDiffuse;
#else
    vColor = vec4(1.0);
#endif
#else
#if VERTEX_COLOR
    vec4 diffuseSource = aDiffuse;
#else
    vec4 diffuseSource = uMaterialDiffuse;
#endif
    vec3 n = normalize(normal);
    vec3 ambient = uGlobalAmbient.rgb;
    vec3 diffuse = vec3(0.0);
#if LIGHT_COUNT > 0
    for (int i = 0; i < LIGHT_COUNT; ++i) {
        ambient += uLightAmbient[i].rgb;
        diffuse += uLightDiffuse[i].rgb * max(0.0, dot(n, -uLightDirection[i]));
    }
#endif
    vec3 color = uMaterialEmissive.rgb + uMaterialAmbient.rgb * ambient + diffuseSource.rgb * diffuse;
    vColor = clamp(vec4(color, diffuseSource.a), 0.0, 1.0);
#endif
#if TEXTURED
    vTexCoord = aTexCoord;
#endif
}
)";

// The fragment stage multiplies the interpolated colour by texture unit 0 when textured. SHADING
// gives vColor the same flat or smooth qualifier here as in the vertex stage, so the two stages
// agree.
const char* const FragmentSource = R"(
SHADING in vec4 vColor;
out vec4 fragColor;
#if TEXTURED
uniform sampler2D uTexture;
in vec2 vTexCoord;
#endif
void main() {
#if TEXTURED
    fragColor = vColor * texture(uTexture, vTexCoord);
#else
    fragColor = vColor;
#endif
}
)";

// Example: a flat, textured, unlit variant with two matrices yields "#version 330 core", "#define
// SHADING flat", then BLEND_MATRICES 2, LIGHTING 0, VERTEX_COLOR 0, TEXTURED 1 and LIGHT_COUNT 0,
// followed by the source. The bools become 0 or 1 through the lambda's int parameter.
std::string WithFeatures(const char* source, const ProgramFeatures& features) {
    auto define = [](const char* name, int value) {
        return std::string("#define ") + name + ' ' + std::to_string(value) + '\n';
    };
    // GLSL requires the version line first, so the defines follow it and the shared source follows
    // them.
    std::string text = "#version 330 core\n";
    text += std::string("#define SHADING ") + (features.shading == Shading::Flat ? "flat" : "smooth") + '\n';
    text += define("BLEND_MATRICES", features.blendMatrices);
    text += define("LIGHTING", features.lighting);
    text += define("VERTEX_COLOR", features.vertexColor);
    text += define("TEXTURED", features.textured);
    text += define("LIGHT_COUNT", features.lightCount);
    return text + source;
}

// On failure the shader is deleted and 0 is returned. The log is cut at 2048 bytes, terminator
// included.
GLuint Compile(QOpenGLFunctions_3_3_Core& gl, GLenum type, const std::string& source, std::string& message) {
    const GLuint shader = gl.glCreateShader(type);
    const char* text = source.c_str();
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    GLint ok = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl.glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        message = std::string("shader compilation failed: ") + log;
        gl.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

void SetColor(QOpenGLFunctions_3_3_Core& gl, GLint location, const ColorValue& c) {
    gl.glUniform4f(location, c.r, c.g, c.b, c.a);
}

} // namespace

ProgramFeatures ProgramFeatures::Of(Shading shading, const ShadingInputs& inputs) {
    ProgramFeatures features;
    features.shading = shading;
    // A draw asking for 0 matrices still gets one, and one asking for 6 gets 4.
    features.blendMatrices = std::clamp(inputs.blendMatrices, 1, MaxBlendMatrices);
    features.lighting = inputs.lighting;
    features.vertexColor = inputs.vertexColor;
    features.textured = inputs.textured;
    // Unlit draws force the light count to zero, so they share one program whatever lights are
    // set; lit counts clamp to 0..8.
    features.lightCount = inputs.lighting ? std::clamp(inputs.lightCount, 0, MaxActiveLights) : 0;
    return features;
}

bool FixedFunctionProgram::Create(QOpenGLFunctions_3_3_Core& gl, const ProgramFeatures& features,
                                  std::string& message) {
    // The features are stored before compiling because Use reads the matrix and light counts from
    // them.
    features_ = features;
    const GLuint vertex = Compile(gl, GL_VERTEX_SHADER, WithFeatures(VertexSource, features), message);
    if (!vertex)
        return false;
    const GLuint fragment = Compile(gl, GL_FRAGMENT_SHADER, WithFeatures(FragmentSource, features), message);
    if (!fragment) {
        gl.glDeleteShader(vertex);
        return false;
    }
    program_ = gl.glCreateProgram();
    gl.glAttachShader(program_, vertex);
    gl.glAttachShader(program_, fragment);
    gl.glLinkProgram(program_);
    // Shaders attached to a program are only flagged by this delete, and GL frees them along with
    // the program.
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    GLint ok = 0;
    gl.glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl.glGetProgramInfoLog(program_, sizeof log, nullptr, log);
        message = std::string("shader link failed: ") + log;
        // Release deletes the unlinked program and zeroes its name, so Use is not left with a
        // broken program.
        Release(gl);
        return false;
    }
    // Uniforms a variant leaves out have no location; setting one at -1 does nothing.
    auto location = [&](const char* name) { return gl.glGetUniformLocation(program_, name); };
    at_.world = location("uWorld");
    at_.normalMatrix = location("uNormalMatrix");
    at_.viewProjection = location("uViewProjection");
    at_.globalAmbient = location("uGlobalAmbient");
    at_.materialDiffuse = location("uMaterialDiffuse");
    at_.materialAmbient = location("uMaterialAmbient");
    at_.materialEmissive = location("uMaterialEmissive");
    at_.lightDirection = location("uLightDirection");
    at_.lightDiffuse = location("uLightDiffuse");
    at_.lightAmbient = location("uLightAmbient");
    at_.texture = location("uTexture");
    return true;
}

void FixedFunctionProgram::Release(QOpenGLFunctions_3_3_Core& gl) {
    // A released or never-created program skips the call.
    if (program_)
        gl.glDeleteProgram(program_);
    program_ = 0;
}

void FixedFunctionProgram::Use(QOpenGLFunctions_3_3_Core& gl, const ShadingInputs& in) {
    gl.glUseProgram(program_);
    const int matrices = features_.blendMatrices;
    // The scratch array is zero-filled and sized for four matrices; only 16 × blendMatrices floats
    // are uploaded, for example 32 for two matrices.
    std::array<float, 16 * MaxBlendMatrices> worlds{};
    for (int i = 0; i < matrices; ++i)
        std::copy(in.world[i].m.begin(), in.world[i].m.end(), worlds.begin() + 16 * i);
    // The count comes from the program's features, not from the inputs, so it always matches the
    // size of the uWorld array the variant declared.
    gl.glUniformMatrix4fv(at_.world, matrices, GL_FALSE, worlds.data());
    gl.glUniformMatrix4fv(at_.viewProjection, 1, GL_FALSE, in.viewProjection.m.data());
    if (features_.textured)
        gl.glUniform1i(at_.texture, 0);
    if (!features_.lighting)
        return;

    std::array<float, 9 * MaxBlendMatrices> normals{};
    for (int i = 0; i < matrices; ++i) {
        // Normals transform by the inverse transpose of the world's upper 3x3.
        Matrix4 upper = in.world[i];
        // Clearing the first three entries of row 3 leaves only the upper 3x3 and the corner
        // element to feed the inverse.
        upper(3, 0) = upper(3, 1) = upper(3, 2) = 0;
        // A singular world, such as one scaled to zero on an axis, has no inverse; identity is
        // used instead, so normals pass through untransformed.
        const Matrix4 inverseTranspose = MatrixTranspose(MatrixInverse(upper).value_or(MatrixIdentity()));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                normals[9 * i + 3 * r + c] = inverseTranspose(r, c);
    }
    // Each matrix is packed as nine floats, row by row, and uploaded with the same transpose flag
    // as the world matrices.
    gl.glUniformMatrix3fv(at_.normalMatrix, matrices, GL_FALSE, normals.data());
    SetColor(gl, at_.globalAmbient, in.globalAmbient);
    SetColor(gl, at_.materialDiffuse, in.material.Diffuse);
    SetColor(gl, at_.materialAmbient, in.material.Ambient);
    SetColor(gl, at_.materialEmissive, in.material.Emissive);
    const int lights = features_.lightCount;
    // Variants without lights declare no light arrays, so there is nothing more to upload.
    if (lights == 0)
        return;
    std::array<float, 3 * MaxActiveLights> directions{};
    std::array<float, 4 * MaxActiveLights> diffuse{}, ambient{};
    for (int i = 0; i < lights; ++i) {
        // Directions are normalised here so that the shader's dot product is a cosine; (0, 0, 2)
        // becomes (0, 0, 1).
        const Vector3 d = Vec3Normalize(in.lightDirection[i]);
        directions[3 * i] = d.x, directions[3 * i + 1] = d.y, directions[3 * i + 2] = d.z;
        const ColorValue& df = in.lightDiffuse[i];
        const ColorValue& am = in.lightAmbient[i];
        diffuse[4 * i] = df.r, diffuse[4 * i + 1] = df.g, diffuse[4 * i + 2] = df.b,
                    diffuse[4 * i + 3] = df.a;
        ambient[4 * i] = am.r, ambient[4 * i + 1] = am.g, ambient[4 * i + 2] = am.b,
                    ambient[4 * i + 3] = am.a;
    }
    // Only the first lightCount entries are sent, matching the LIGHT_COUNT the shader arrays were
    // declared with.
    gl.glUniform3fv(at_.lightDirection, lights, directions.data());
    gl.glUniform4fv(at_.lightDiffuse, lights, diffuse.data());
    gl.glUniform4fv(at_.lightAmbient, lights, ambient.data());
}

} // namespace morvane::detail
