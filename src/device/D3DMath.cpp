/*
 * Implements the vector, matrix and quaternion operations of the 3D layer in the row-vector
 * convention, where a point is transformed as v x M. The composite builders (affine
 * transformation, look-at, perspective, project and unproject) are assembled from the simpler
 * functions here, and the project and unproject pair both build the same world x view x projection
 * product. Every function is pure and keeps no shared state. Degenerate input such as a zero
 * vector, a zero quaternion or a singular matrix falls back to a zero vector, the identity
 * quaternion or the identity matrix rather than dividing by zero.
 */
#include "device/D3DMath.h"

#include <cmath>

namespace morvane {

Vector3 MakeVector(float x, float y, float z) {
    return {x, y, z};
}

// The aggregate reorders the arguments into r, g, b, a, so MakeColorValue(1, 0.5f, 0.5f, 0.5f)
// gives r = g = b = 0.5 and a = 1.
ColorValue MakeColorValue(float a, float r, float g, float b) {
    return {r, g, b, a};
}

// Matrix4 starts all zeros (m{}), so setting the diagonal is enough.
Matrix4 MatrixIdentity() {
    Matrix4 result;
    for (int i = 0; i < 4; ++i)
        result(i, i) = 1;
    return result;
}

// Each cell is a row of first dotted with a column of then, so v x (first x then) = (v x first) x
// then. For example, Scaling(2,2,2) then Translation(1,0,0) maps (1,0,0) to (3,0,0); in the
// reverse order it maps to (4,0,0).
Matrix4 MatrixMultiply(const Matrix4& first, const Matrix4& then) {
    Matrix4 result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += first(row, k) * then(k, column);
            result(row, column) = sum;
        }
    return result;
}

std::optional<Matrix4> MatrixInverse(const Matrix4& matrix) {
    // Cofactor expansion in double precision: the matrices here are small and few, and doubles keep
    // the inverse of a nearly singular camera matrix usable.
    const auto& a = matrix.m;
    // inv receives the adjugate. Each entry is the signed 3x3 minor of the transposed position, so
    // inv[4] is built from the minor of element 1.
    std::array<double, 16> inv{};
    auto at = [&](int i) { return static_cast<double>(a[i]); };
    inv[0] = at(5) * at(10) * at(15) - at(5) * at(11) * at(14) - at(9) * at(6) * at(15) +
             at(9) * at(7) * at(14) + at(13) * at(6) * at(11) - at(13) * at(7) * at(10);
    inv[4] = -at(4) * at(10) * at(15) + at(4) * at(11) * at(14) + at(8) * at(6) * at(15) -
             at(8) * at(7) * at(14) - at(12) * at(6) * at(11) + at(12) * at(7) * at(10);
    inv[8] = at(4) * at(9) * at(15) - at(4) * at(11) * at(13) - at(8) * at(5) * at(15) +
             at(8) * at(7) * at(13) + at(12) * at(5) * at(11) - at(12) * at(7) * at(9);
    inv[12] = -at(4) * at(9) * at(14) + at(4) * at(10) * at(13) + at(8) * at(5) * at(14) -
              at(8) * at(6) * at(13) - at(12) * at(5) * at(10) + at(12) * at(6) * at(9);
    inv[1] = -at(1) * at(10) * at(15) + at(1) * at(11) * at(14) + at(9) * at(2) * at(15) -
             at(9) * at(3) * at(14) - at(13) * at(2) * at(11) + at(13) * at(3) * at(10);
    inv[5] = at(0) * at(10) * at(15) - at(0) * at(11) * at(14) - at(8) * at(2) * at(15) +
             at(8) * at(3) * at(14) + at(12) * at(2) * at(11) - at(12) * at(3) * at(10);
    inv[9] = -at(0) * at(9) * at(15) + at(0) * at(11) * at(13) + at(8) * at(1) * at(15) -
             at(8) * at(3) * at(13) - at(12) * at(1) * at(11) + at(12) * at(3) * at(9);
    inv[13] = at(0) * at(9) * at(14) - at(0) * at(10) * at(13) - at(8) * at(1) * at(14) +
              at(8) * at(2) * at(13) + at(12) * at(1) * at(10) - at(12) * at(2) * at(9);
    inv[2] = at(1) * at(6) * at(15) - at(1) * at(7) * at(14) - at(5) * at(2) * at(15) +
             at(5) * at(3) * at(14) + at(13) * at(2) * at(7) - at(13) * at(3) * at(6);
    inv[6] = -at(0) * at(6) * at(15) + at(0) * at(7) * at(14) + at(4) * at(2) * at(15) -
             at(4) * at(3) * at(14) - at(12) * at(2) * at(7) + at(12) * at(3) * at(6);
    inv[10] = at(0) * at(5) * at(15) - at(0) * at(7) * at(13) - at(4) * at(1) * at(15) +
              at(4) * at(3) * at(13) + at(12) * at(1) * at(7) - at(12) * at(3) * at(5);
    inv[14] = -at(0) * at(5) * at(14) + at(0) * at(6) * at(13) + at(4) * at(1) * at(14) -
              at(4) * at(2) * at(13) - at(12) * at(1) * at(6) + at(12) * at(2) * at(5);
    inv[3] = -at(1) * at(6) * at(11) + at(1) * at(7) * at(10) + at(5) * at(2) * at(11) -
             at(5) * at(3) * at(10) - at(9) * at(2) * at(7) + at(9) * at(3) * at(6);
    inv[7] = at(0) * at(6) * at(11) - at(0) * at(7) * at(10) - at(4) * at(2) * at(11) +
             at(4) * at(3) * at(10) + at(8) * at(2) * at(7) - at(8) * at(3) * at(6);
    inv[11] = -at(0) * at(5) * at(11) + at(0) * at(7) * at(9) + at(4) * at(1) * at(11) -
              at(4) * at(3) * at(9) - at(8) * at(1) * at(7) + at(8) * at(3) * at(5);
    inv[15] = at(0) * at(5) * at(10) - at(0) * at(6) * at(9) - at(4) * at(1) * at(10) +
              at(4) * at(2) * at(9) + at(8) * at(1) * at(6) - at(8) * at(2) * at(5);

    // This expands along the first row, whose cofactors sit in inv[0], inv[4], inv[8] and inv[12]
    // because inv is transposed. For MatrixScaling(2,2,2), inv[0] = 2*2*1 = 4, det = 2*4 = 8, and
    // the result's (0,0) is 4/8 = 0.5.
    const double det = at(0) * inv[0] + at(1) * inv[4] + at(2) * inv[8] + at(3) * inv[12];
    if (det == 0 || !std::isfinite(det))
        return std::nullopt;
    Matrix4 result;
    // The division happens in double and only the quotient is narrowed to float.
    for (int i = 0; i < 16; ++i)
        result.m[i] = static_cast<float>(inv[i] / det);
    return result;
}

Matrix4 MatrixTranspose(const Matrix4& matrix) {
    Matrix4 result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            result(column, row) = matrix(row, column);
    return result;
}

Matrix4 MatrixScaling(float sx, float sy, float sz) {
    Matrix4 result = MatrixIdentity();
    result(0, 0) = sx;
    result(1, 1) = sy;
    result(2, 2) = sz;
    return result;
}

// The fourth row is added to every point because a point is (x, y, z, 1) times the matrix.
// Translating (1,2,3) by (10,0,0) gives (11,2,3).
Matrix4 MatrixTranslation(float x, float y, float z) {
    Matrix4 result = MatrixIdentity();
    result(3, 0) = x;
    result(3, 1) = y;
    result(3, 2) = z;
    return result;
}

// This is the axis-angle rotation laid out for row vectors, the transpose of the column-vector
// form. With axis (0,0,1) and angle pi/2, c = 0 and s = 1, so r(0,1) = 1 and (1,0,0) maps to
// (0,1,0).
Matrix4 MatrixRotationAxis(Vector3 axis, float angle) {
    const Vector3 n = Vec3Normalize(axis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    Matrix4 r = MatrixIdentity();
    r(0, 0) = c + t * n.x * n.x;
    r(0, 1) = t * n.x * n.y + s * n.z;
    r(0, 2) = t * n.x * n.z - s * n.y;
    r(1, 0) = t * n.x * n.y - s * n.z;
    r(1, 1) = c + t * n.y * n.y;
    r(1, 2) = t * n.y * n.z + s * n.x;
    r(2, 0) = t * n.x * n.z + s * n.y;
    r(2, 1) = t * n.y * n.z - s * n.x;
    r(2, 2) = c + t * n.z * n.z;
    return r;
}

// The three axis rotations reuse the general form with unit axes, so they share its sign
// convention.
Matrix4 MatrixRotationX(float angle) {
    return MatrixRotationAxis({1, 0, 0}, angle);
}
Matrix4 MatrixRotationY(float angle) {
    return MatrixRotationAxis({0, 1, 0}, angle);
}
Matrix4 MatrixRotationZ(float angle) {
    return MatrixRotationAxis({0, 0, 1}, angle);
}

// The 1 - 2(...) diagonal equals the rotation only for a unit q. The identity quaternion gives the
// identity matrix. (0,0,0.7071,0.7071) gives r(0,1) = 2*0.5 = 1, the same matrix
// MatrixRotationAxis builds for 90 degrees about z.
Matrix4 MatrixRotationQuaternion(Quaternion q) {
    Matrix4 r = MatrixIdentity();
    r(0, 0) = 1 - 2 * (q.y * q.y + q.z * q.z);
    r(0, 1) = 2 * (q.x * q.y + q.z * q.w);
    r(0, 2) = 2 * (q.x * q.z - q.y * q.w);
    r(1, 0) = 2 * (q.x * q.y - q.z * q.w);
    r(1, 1) = 1 - 2 * (q.x * q.x + q.z * q.z);
    r(1, 2) = 2 * (q.y * q.z + q.x * q.w);
    r(2, 0) = 2 * (q.x * q.z + q.y * q.w);
    r(2, 1) = 2 * (q.y * q.z - q.x * q.w);
    r(2, 2) = 1 - 2 * (q.x * q.x + q.y * q.y);
    return r;
}

// Scaling comes first, so center is the pivot measured in scaled coordinates. With scaling 2,
// center (1,0,0) and no rotation or translation, the point (1,0,0) goes to (2,0,0), then (1,0,0),
// then back to (2,0,0).
Matrix4 MatrixAffineTransformation(float scaling, Vector3 center, Quaternion rotation, Vector3 translation) {
    Matrix4 result = MatrixScaling(scaling, scaling, scaling);
    result = MatrixMultiply(result, MatrixTranslation(-center.x, -center.y, -center.z));
    result = MatrixMultiply(result, MatrixRotationQuaternion(rotation));
    result = MatrixMultiply(result, MatrixTranslation(center.x, center.y, center.z));
    return MatrixMultiply(result, MatrixTranslation(translation.x, translation.y, translation.z));
}

// The columns hold the camera axes and the fourth row subtracts the eye's position along each
// axis. For DefaultEye (0,0,-20) looking at the origin with up (0,1,0), the axes are x = (1,0,0),
// y = (0,1,0) and z = (0,0,1), and r(3,2) = 20, so the origin sits at view depth 20.
Matrix4 MatrixLookAtLH(Vector3 eye, Vector3 at, Vector3 up) {
    const Vector3 zaxis = Vec3Normalize(Vec3Subtract(at, eye));
    const Vector3 xaxis = Vec3Normalize(Vec3Cross(up, zaxis));
    const Vector3 yaxis = Vec3Cross(zaxis, xaxis);
    Matrix4 r = MatrixIdentity();
    r(0, 0) = xaxis.x, r(0, 1) = yaxis.x, r(0, 2) = zaxis.x;
    r(1, 0) = xaxis.y, r(1, 1) = yaxis.y, r(1, 2) = zaxis.y;
    r(2, 0) = xaxis.z, r(2, 1) = yaxis.z, r(2, 2) = zaxis.z;
    r(3, 0) = -Vec3Dot(xaxis, eye);
    r(3, 1) = -Vec3Dot(yaxis, eye);
    r(3, 2) = -Vec3Dot(zaxis, eye);
    return r;
}

// yScale is cot(fov/2). For the default fov, tan(0.3927) is about 0.414, so yScale is about 2.414,
// and an 800x600 view (aspect 0.75) gives xScale about 1.811. r(2,3) = 1 copies view z into w for
// the divide. With near 1 and far 3000, view z = 1 maps to depth 0 and z = 3000 maps to depth 1.
Matrix4 MatrixPerspectiveFovLH(float fieldOfViewY, float aspectHeightOverWidth, float nearPlane,
                               float farPlane) {
    const float yScale = 1.0f / std::tan(fieldOfViewY / 2);
    const float xScale = yScale * aspectHeightOverWidth;
    Matrix4 r;
    r(0, 0) = xScale;
    r(1, 1) = yScale;
    r(2, 2) = farPlane / (farPlane - nearPlane);
    r(2, 3) = 1;
    r(3, 2) = -nearPlane * farPlane / (farPlane - nearPlane);
    return r;
}

// Each output component is v dotted with one column of m, matching the row-vector convention.
Vector4 Vec4Transform(Vector4 v, const Matrix4& m) {
    return {v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0) + v.w * m(3, 0),
            v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1) + v.w * m(3, 1),
            v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2) + v.w * m(3, 2),
            v.x * m(0, 3) + v.y * m(1, 3) + v.z * m(2, 3) + v.w * m(3, 3)};
}

// For affine matrices w stays 1 and the divide changes nothing; only a projection makes w differ.
Vector3 Vec3TransformCoord(Vector3 v, const Matrix4& m) {
    const Vector4 r = Vec4Transform({v.x, v.y, v.z, 1}, m);
    if (r.w == 0)
        return {r.x, r.y, r.z};
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

Vector3 Vec3TransformNormal(Vector3 v, const Matrix4& m) {
    const Vector4 r = Vec4Transform({v.x, v.y, v.z, 0}, m);
    return {r.x, r.y, r.z};
}

float Vec3Dot(Vector3 a, Vector3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Vec3Length(Vector3 v) {
    return std::sqrt(Vec3Dot(v, v));
}

Vector3 Vec3Normalize(Vector3 v) {
    const float length = Vec3Length(v);
    if (length == 0)
        return {};
    return {v.x / length, v.y / length, v.z / length};
}

Vector3 Vec3Subtract(Vector3 a, Vector3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 Vec3Add(Vector3 a, Vector3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vector3 Vec3Scale(Vector3 v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}

// s = 0 gives a and s = 1 gives b; values outside 0..1 extrapolate.
Vector3 Vec3Lerp(Vector3 a, Vector3 b, float s) {
    return {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)};
}

// Swapping the arguments negates the result, and MatrixLookAtLH depends on the order up x z, then
// z x x.
Vector3 Vec3Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// After the divide, x and y lie in -1..1 and z in 0..1. Clip y = 1 lands on viewport.y because
// screen rows grow downward. In an 800x600 viewport at 0,0, clip (0,0,0.5) lands at (400, 300,
// minZ + half the depth range).
Vector3 Vec3Project(Vector3 v, const Viewport& viewport, const Matrix4& projection, const Matrix4& view,
                    const Matrix4& world) {
    const Matrix4 all = MatrixMultiply(MatrixMultiply(world, view), projection);
    const Vector3 clip = Vec3TransformCoord(v, all);
    return {viewport.x + (clip.x + 1) * viewport.width / 2.0f,
            viewport.y + (1 - clip.y) * viewport.height / 2.0f,
            viewport.minZ + clip.z * (viewport.maxZ - viewport.minZ)};
}

// This runs the steps of Vec3Project in reverse. A singular product falls back to the identity, so
// the clip point comes back unchanged, and a zero depth range gives clip z 0. The centre pixel
// (400,300) of 800x600 becomes clip x = 0, y = 0.
Vector3 Vec3Unproject(Vector3 screen, const Viewport& viewport, const Matrix4& projection,
                      const Matrix4& view, const Matrix4& world) {
    const Matrix4 all = MatrixMultiply(MatrixMultiply(world, view), projection);
    const Matrix4 inverse = MatrixInverse(all).value_or(MatrixIdentity());
    const float depthRange = viewport.maxZ - viewport.minZ;
    const Vector3 clip{(screen.x - viewport.x) * 2.0f / static_cast<float>(viewport.width) - 1.0f,
                       1.0f - (screen.y - viewport.y) * 2.0f / static_cast<float>(viewport.height),
                       depthRange == 0 ? 0.0f : (screen.z - viewport.minZ) / depthRange};
    return Vec3TransformCoord(clip, inverse);
}

// w = 1 with a zero vector part means no rotation, the same as a default-constructed Quaternion.
Quaternion QuaternionIdentity() {
    return {0, 0, 0, 1};
}

// A zero quaternion becomes the identity instead of four NaNs.
Quaternion QuaternionNormalize(Quaternion q) {
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length == 0)
        return QuaternionIdentity();
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

// The half angle is used because a quaternion rotates by twice its angle. Axis (0,0,1) at pi/2
// gives (0, 0, 0.7071, 0.7071).
Quaternion QuaternionRotationAxis(Vector3 axis, float angle) {
    const Vector3 n = Vec3Normalize(axis);
    const float s = std::sin(angle / 2);
    return {n.x * s, n.y * s, n.z * s, std::cos(angle / 2)};
}

Quaternion QuaternionSlerp(Quaternion a, Quaternion b, float s) {
    // q and -q are the same rotation, so a negative 4D dot means b is treated as -b to follow the
    // shorter arc.
    float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    float sign = 1;
    if (cosine < 0) {
        cosine = -cosine;
        sign = -1;
    }
    // These weights are the linear blend, kept when the quaternions are nearly equal.
    float wa = 1 - s, wb = s;
    // Close quaternions blend linearly: sin(theta) would divide by almost zero.
    if (cosine < 0.9999f) {
        // Blending the identity and 90 degrees about z at s = 0.5: theta = pi/4 and wa = wb =
        // 0.3827/0.7071 = 0.5412, which gives (0, 0, 0.3827, 0.9239), that is 45 degrees about z.
        const float theta = std::acos(cosine);
        const float sine = std::sin(theta);
        wa = std::sin((1 - s) * theta) / sine;
        wb = std::sin(s * theta) / sine;
    }
    // Negating only wb is the same as blending towards -b.
    wb *= sign;
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

} // namespace morvane
