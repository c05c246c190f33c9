#include "device/internal/FixedFunctionProgram.h"

#include <string>

namespace morvane::detail {

namespace {

// Lighting is done per vertex, in world space: with directional lights only, that equals the camera-space
// lighting of the original pipeline. Normals are renormalised after the world transform, so a scaled frame
// is lit like an unscaled one.
const char* const VertexSource = R"(
uniform mat4 uWorld[4];
uniform mat3 uNormalMatrix[4];
uniform mat4 uViewProjection;
uniform int uBlendMatrices;
uniform bool uLighting;
uniform bool uVertexColor;
uniform vec4 uGlobalAmbient;
uniform vec4 uMaterialDiffuse;
uniform vec4 uMaterialAmbient;
uniform vec4 uMaterialEmissive;
uniform int uLightCount;
uniform vec3 uLightDirection[8];
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightAmbient[8];

layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aBlendWeights;
layout(location = 2) in vec3 aNormal;
layout(location = 3) in vec4 aDiffuse;
layout(location = 4) in vec2 aTexCoord;

SHADING out vec4 vColor;
out vec2 vTexCoord;

void main() {
    vec4 position = vec4(0.0);
    vec3 normal = vec3(0.0);
    float remaining = 1.0;
    for (int i = 0; i < uBlendMatrices; ++i) {
        float weight = (i == uBlendMatrices - 1) ? remaining : aBlendWeights[i];
        remaining -= weight;
        position += weight * (uWorld[i] * vec4(aPosition, 1.0));
        normal += weight * (uNormalMatrix[i] * aNormal);
    }
    gl_Position = uViewProjection * position;
    // Depth runs 0..1 in the projection; OpenGL clips -w..w.
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;

    vec4 diffuseSource = uVertexColor ? aDiffuse : uMaterialDiffuse;
    if (!uLighting) {
        vColor = uVertexColor ? aDiffuse : vec4(1.0);
    } else {
        vec3 n = normalize(normal);
        vec3 ambient = uGlobalAmbient.rgb;
        vec3 diffuse = vec3(0.0);
        for (int i = 0; i < uLightCount; ++i) {
            ambient += uLightAmbient[i].rgb;
            diffuse += uLightDiffuse[i].rgb * max(0.0, dot(n, -uLightDirection[i]));
        }
        vec3 color = uMaterialEmissive.rgb + uMaterialAmbient.rgb * ambient + diffuseSource.rgb * diffuse;
        vColor = clamp(vec4(color, diffuseSource.a), 0.0, 1.0);
    }
    vTexCoord = aTexCoord;
}
)";

const char* const FragmentSource = R"(
uniform bool uTextured;
uniform sampler2D uTexture;
SHADING in vec4 vColor;
in vec2 vTexCoord;
out vec4 fragColor;
void main() {
    fragColor = uTextured ? vColor * texture(uTexture, vTexCoord) : vColor;
}
)";

std::string WithShading(const char* source, FixedFunctionProgram::Shading shading) {
    std::string text = "#version 330 core\n#define SHADING ";
    text += shading == FixedFunctionProgram::Shading::Flat ? "flat" : "smooth";
    text += "\n";
    return text + source;
}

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

bool FixedFunctionProgram::Create(QOpenGLFunctions_3_3_Core& gl, Shading shading, std::string& message) {
    const GLuint vertex = Compile(gl, GL_VERTEX_SHADER, WithShading(VertexSource, shading), message);
    if (!vertex)
        return false;
    const GLuint fragment = Compile(gl, GL_FRAGMENT_SHADER, WithShading(FragmentSource, shading), message);
    if (!fragment) {
        gl.glDeleteShader(vertex);
        return false;
    }
    program_ = gl.glCreateProgram();
    gl.glAttachShader(program_, vertex);
    gl.glAttachShader(program_, fragment);
    gl.glLinkProgram(program_);
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    GLint ok = 0;
    gl.glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl.glGetProgramInfoLog(program_, sizeof log, nullptr, log);
        message = std::string("shader link failed: ") + log;
        Release(gl);
        return false;
    }
    auto location = [&](const char* name) { return gl.glGetUniformLocation(program_, name); };
    at_.world = location("uWorld");
    at_.normalMatrix = location("uNormalMatrix");
    at_.viewProjection = location("uViewProjection");
    at_.blendMatrices = location("uBlendMatrices");
    at_.lighting = location("uLighting");
    at_.vertexColor = location("uVertexColor");
    at_.textured = location("uTextured");
    at_.globalAmbient = location("uGlobalAmbient");
    at_.materialDiffuse = location("uMaterialDiffuse");
    at_.materialAmbient = location("uMaterialAmbient");
    at_.materialEmissive = location("uMaterialEmissive");
    at_.lightCount = location("uLightCount");
    at_.lightDirection = location("uLightDirection");
    at_.lightDiffuse = location("uLightDiffuse");
    at_.lightAmbient = location("uLightAmbient");
    at_.texture = location("uTexture");
    return true;
}

void FixedFunctionProgram::Release(QOpenGLFunctions_3_3_Core& gl) {
    if (program_)
        gl.glDeleteProgram(program_);
    program_ = 0;
}

void FixedFunctionProgram::Use(QOpenGLFunctions_3_3_Core& gl, const ShadingInputs& in) {
    gl.glUseProgram(program_);
    std::array<float, 16 * MaxBlendMatrices> worlds{};
    std::array<float, 9 * MaxBlendMatrices> normals{};
    for (int i = 0; i < MaxBlendMatrices; ++i) {
        const Matrix4& w = in.world[i];
        std::copy(w.m.begin(), w.m.end(), worlds.begin() + 16 * i);
        // Normals transform by the inverse transpose of the world's upper 3x3.
        Matrix4 upper = w;
        upper(3, 0) = upper(3, 1) = upper(3, 2) = 0;
        const Matrix4 inverseTranspose = MatrixTranspose(MatrixInverse(upper).value_or(MatrixIdentity()));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                normals[9 * i + 3 * r + c] = inverseTranspose(r, c);
    }
    gl.glUniformMatrix4fv(at_.world, MaxBlendMatrices, GL_FALSE, worlds.data());
    gl.glUniformMatrix3fv(at_.normalMatrix, MaxBlendMatrices, GL_FALSE, normals.data());
    gl.glUniformMatrix4fv(at_.viewProjection, 1, GL_FALSE, in.viewProjection.m.data());
    gl.glUniform1i(at_.blendMatrices, in.blendMatrices);
    gl.glUniform1i(at_.lighting, in.lighting);
    gl.glUniform1i(at_.vertexColor, in.vertexColor);
    gl.glUniform1i(at_.textured, in.textured);
    gl.glUniform1i(at_.texture, 0);
    SetColor(gl, at_.globalAmbient, in.globalAmbient);
    SetColor(gl, at_.materialDiffuse, in.material.Diffuse);
    SetColor(gl, at_.materialAmbient, in.material.Ambient);
    SetColor(gl, at_.materialEmissive, in.material.Emissive);
    gl.glUniform1i(at_.lightCount, in.lightCount);
    std::array<float, 3 * MaxActiveLights> directions{};
    std::array<float, 4 * MaxActiveLights> diffuse{}, ambient{};
    for (int i = 0; i < in.lightCount; ++i) {
        const Vector3 d = Vec3Normalize(in.lightDirection[i]);
        directions[3 * i] = d.x, directions[3 * i + 1] = d.y, directions[3 * i + 2] = d.z;
        const ColorValue& df = in.lightDiffuse[i];
        const ColorValue& am = in.lightAmbient[i];
        diffuse[4 * i] = df.r, diffuse[4 * i + 1] = df.g, diffuse[4 * i + 2] = df.b,
                    diffuse[4 * i + 3] = df.a;
        ambient[4 * i] = am.r, ambient[4 * i + 1] = am.g, ambient[4 * i + 2] = am.b,
                    ambient[4 * i + 3] = am.a;
    }
    gl.glUniform3fv(at_.lightDirection, MaxActiveLights, directions.data());
    gl.glUniform4fv(at_.lightDiffuse, MaxActiveLights, diffuse.data());
    gl.glUniform4fv(at_.lightAmbient, MaxActiveLights, ambient.data());
}

} // namespace morvane::detail
