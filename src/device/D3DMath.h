#pragma once
// Vector, matrix, quaternion and colour types of the 3D layer, with its conventions:
// points are row vectors (v' = v x M), the translation sits in the fourth row, and A x B applies A first.
// A matrix is 16 floats stored row by row, which is also the memory layout OpenGL expects for
// column vectors, so matrices cross into the shaders untransposed.

#include <array>
#include <optional>

namespace morvane {

struct Vector3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    friend bool operator==(const Vector4&, const Vector4&) = default;
};

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    friend bool operator==(const Quaternion&, const Quaternion&) = default;
};

// Stored r, g, b, a; MakeColorValue takes alpha first.
struct ColorValue {
    float r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const ColorValue&, const ColorValue&) = default;
};

struct Matrix4 {
    std::array<float, 16> m{}; // row by row: m[row * 4 + column]

    float& operator()(int row, int column) { return m[row * 4 + column]; }
    float operator()(int row, int column) const { return m[row * 4 + column]; }
    friend bool operator==(const Matrix4&, const Matrix4&) = default;
};

// The drawable rectangle and depth range of the device, in pixels.
struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;
    float minZ = 0, maxZ = 1;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

Vector3 MakeVector(float x, float y, float z);
ColorValue MakeColorValue(float a, float r, float g, float b);

Matrix4 MatrixIdentity();
Matrix4 MatrixMultiply(const Matrix4& first, const Matrix4& then);
// Empty for a singular matrix (determinant 0 or not finite); the caller keeps what it had.
std::optional<Matrix4> MatrixInverse(const Matrix4& matrix);
Matrix4 MatrixTranspose(const Matrix4& matrix);
Matrix4 MatrixScaling(float sx, float sy, float sz);
Matrix4 MatrixTranslation(float x, float y, float z);
// Left-handed: a positive angle turns clockwise when looking from the axis' tip towards the origin.
// The axis is normalised first.
Matrix4 MatrixRotationAxis(Vector3 axis, float angle);
Matrix4 MatrixRotationX(float angle);
Matrix4 MatrixRotationY(float angle);
Matrix4 MatrixRotationZ(float angle);
Matrix4 MatrixRotationQuaternion(Quaternion q);
// S(scaling) x T(-center) x R(rotation) x T(center) x T(translation).
Matrix4 MatrixAffineTransformation(float scaling, Vector3 center, Quaternion rotation, Vector3 translation);
Matrix4 MatrixLookAtLH(Vector3 eye, Vector3 at, Vector3 up);
// Left-handed perspective with depth 0..1. The aspect argument is the view's height divided by its width,
// as the default scene computes it, so the picture keeps its proportions.
Matrix4 MatrixPerspectiveFovLH(float fieldOfViewY, float aspectHeightOverWidth, float nearPlane,
                               float farPlane);

// Transforms (x, y, z, 1) and divides by the resulting w (unless w is 0).
Vector3 Vec3TransformCoord(Vector3 v, const Matrix4& m);
// Transforms (x, y, z, 0): directions and normals, without the translation.
Vector3 Vec3TransformNormal(Vector3 v, const Matrix4& m);
Vector4 Vec4Transform(Vector4 v, const Matrix4& m);
// A zero vector stays zero.
Vector3 Vec3Normalize(Vector3 v);
Vector3 Vec3Subtract(Vector3 a, Vector3 b);
Vector3 Vec3Add(Vector3 a, Vector3 b);
Vector3 Vec3Scale(Vector3 v, float s);
Vector3 Vec3Lerp(Vector3 a, Vector3 b, float s);
Vector3 Vec3Cross(Vector3 a, Vector3 b);
float Vec3Dot(Vector3 a, Vector3 b);
float Vec3Length(Vector3 v);
// Screen point (pixels, depth in the viewport's range) back to object space.
Vector3 Vec3Unproject(Vector3 screen, const Viewport& viewport, const Matrix4& projection,
                      const Matrix4& view, const Matrix4& world);
Vector3 Vec3Project(Vector3 v, const Viewport& viewport, const Matrix4& projection, const Matrix4& view,
                    const Matrix4& world);

Quaternion QuaternionIdentity();
Quaternion QuaternionNormalize(Quaternion q);
Quaternion QuaternionRotationAxis(Vector3 axis, float angle);
// Spherical blend along the shorter arc; s = 0 gives a, s = 1 gives b.
Quaternion QuaternionSlerp(Quaternion a, Quaternion b, float s);

} // namespace morvane
