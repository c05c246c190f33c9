// Matrix, vector and quaternion operations against values worked out by hand, in the row-vector
// convention (v' = v x M, translation in the fourth row, A x B applies A first).
#include "device/D3DMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace morvane {
namespace {

constexpr float Pi = std::numbers::pi_v<float>;
constexpr float Tolerance = 1e-4f;

void ExpectNear(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.x, expected.x, Tolerance);
    EXPECT_NEAR(actual.y, expected.y, Tolerance);
    EXPECT_NEAR(actual.z, expected.z, Tolerance);
}

void ExpectNear(const Matrix4& actual, const Matrix4& expected) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], Tolerance) << "element " << i;
}

struct PointCase {
    const char* name;
    Matrix4 matrix;
    Vector3 point;
    Vector3 expected;
};

TEST(Math, TransformsPointsAsWorkedOutByHand) {
    const Matrix4 lookAt = MatrixLookAtLH({0, 0, -20}, {0, 0, 0}, {0, 1, 0});
    const Matrix4 perspective = MatrixPerspectiveFovLH(Pi / 2, 0.75f, 1, 3);
    const PointCase cases[] = {
        {"translation", MatrixTranslation(1, 2, 3), {1, 1, 1}, {2, 3, 4}},
        {"scaling", MatrixScaling(2, 3, 4), {1, 1, 1}, {2, 3, 4}},
        {"translate then scale",
         MatrixMultiply(MatrixTranslation(1, 2, 3), MatrixScaling(2, 2, 2)),
         {1, 1, 1},
         {4, 6, 8}},
        {"scale then translate",
         MatrixMultiply(MatrixScaling(2, 2, 2), MatrixTranslation(1, 2, 3)),
         {1, 1, 1},
         {3, 4, 5}},
        // Left-handed: a quarter turn about +z takes +x to +y, about +y takes +x to -z, about +x takes +y to
        // +z.
        {"rotation z", MatrixRotationAxis({0, 0, 5}, Pi / 2), {1, 0, 0}, {0, 1, 0}},
        {"rotation y", MatrixRotationY(Pi / 2), {1, 0, 0}, {0, 0, -1}},
        {"rotation x", MatrixRotationX(Pi / 2), {0, 1, 0}, {0, 0, 1}},
        {"rotation about a diagonal", MatrixRotationAxis({1, 1, 1}, 2 * Pi / 3), {1, 0, 0}, {0, 1, 0}},
        {"quaternion",
         MatrixRotationQuaternion(QuaternionRotationAxis({0, 0, 1}, Pi / 2)),
         {1, 0, 0},
         {0, 1, 0}},
        // Scale 2, then about centre (1,0,0) a quarter turn about z, then move by (0,0,5):
        // (1,0,0) -> (2,0,0) -> (1,0,0) -> (0,1,0) -> (1,1,0) -> (1,1,5).
        {"affine",
         MatrixAffineTransformation(2, {1, 0, 0}, QuaternionRotationAxis({0, 0, 1}, Pi / 2), {0, 0, 5}),
         {1, 0, 0},
         {1, 1, 5}},
        {"look-at origin", lookAt, {0, 0, 0}, {0, 0, 20}},
        {"look-at right", lookAt, {1, 0, 0}, {1, 0, 20}},
        {"look-at up", lookAt, {0, 1, 0}, {0, 1, 20}},
        {"look-at from the side", MatrixLookAtLH({10, 0, 0}, {0, 0, 0}, {0, 1, 0}), {0, 0, 1}, {1, 0, 10}},
        // Depth 0 at the near plane, 1 at the far plane; x is scaled by cot(fov/2) times height / width.
        {"perspective near", perspective, {0, 0, 1}, {0, 0, 0}},
        {"perspective far", perspective, {0, 0, 3}, {0, 0, 1}},
        {"perspective x", perspective, {4, 0, 4}, {0.75f, 0, 1.125f}},
        {"perspective y", perspective, {0, 4, 4}, {0, 1, 1.125f}},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(Vec3TransformCoord(c.point, c.matrix), c.expected);
    }
}

TEST(Math, InverseUndoesAndSingularGivesNothing) {
    const Matrix4 m =
        MatrixMultiply(MatrixMultiply(MatrixScaling(2, 3, 4), MatrixRotationAxis({1, 2, 3}, 0.7f)),
                       MatrixTranslation(5, -6, 7));
    const auto inverse = MatrixInverse(m);
    ASSERT_TRUE(inverse.has_value());
    ExpectNear(MatrixMultiply(m, *inverse), MatrixIdentity());
    EXPECT_FALSE(MatrixInverse(MatrixScaling(1, 0, 1)).has_value());
    EXPECT_FALSE(MatrixInverse(Matrix4{}).has_value());
}

TEST(Math, DirectionsIgnoreTranslationAndPointsDivideByW) {
    const Matrix4 m = MatrixMultiply(MatrixScaling(2, 2, 2), MatrixTranslation(10, 20, 30));
    ExpectNear(Vec3TransformNormal({1, 0, 0}, m), {2, 0, 0});
    Matrix4 projective = MatrixIdentity();
    projective(3, 3) = 2; // w = 2 for every point
    ExpectNear(Vec3TransformCoord({4, 6, 8}, projective), {2, 3, 4});
}

TEST(Math, VectorHelpers) {
    ExpectNear(Vec3Normalize({3, 4, 0}), {0.6f, 0.8f, 0});
    ExpectNear(Vec3Normalize({0, 0, 0}), {0, 0, 0});
    ExpectNear(Vec3Subtract({5, 5, 5}, {1, 2, 3}), {4, 3, 2});
    ExpectNear(Vec3Lerp({0, 0, 0}, {2, 4, 6}, 0.5f), {1, 2, 3});
    ExpectNear(Vec3Lerp({0, 0, 0}, {2, 4, 6}, 1.5f), {3, 6, 9});
    EXPECT_EQ(MakeVector(1, 2, 3), (Vector3{1, 2, 3}));
}

TEST(Math, ColorValueTakesAlphaFirstAndStoresItLast) {
    const ColorValue c = MakeColorValue(1, 0.5f, 0.25f, 0);
    EXPECT_EQ(c.r, 0.5f);
    EXPECT_EQ(c.g, 0.25f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_EQ(c.a, 1.0f);
}

TEST(Math, UnprojectFindsThePointOnTheNearPlaneAndRoundTripsProject) {
    const Viewport viewport{0, 0, 800, 600, 0, 1};
    const Matrix4 view = MatrixLookAtLH({0, 0, -20}, {0, 0, 0}, {0, 1, 0});
    const Matrix4 projection = MatrixPerspectiveFovLH(0.785375f, 0.75f, 1, 3000);
    const Matrix4 world = MatrixIdentity();
    // The centre of the view at depth 0 lies on the near plane, one unit in front of the eye.
    ExpectNear(Vec3Unproject({400, 300, 0}, viewport, projection, view, world), {0, 0, -19});
    const Vector3 point{3, -2, 5};
    const Vector3 screen = Vec3Project(point, viewport, projection, view, world);
    EXPECT_GT(screen.x, 400);
    EXPECT_GT(screen.y, 300); // screen y runs down
    const Vector3 back = Vec3Unproject(screen, viewport, projection, view, world);
    EXPECT_NEAR(back.x, point.x, 1e-2f);
    EXPECT_NEAR(back.y, point.y, 1e-2f);
    EXPECT_NEAR(back.z, point.z, 1e-2f);
}

TEST(Math, SlerpBlendsAlongTheShorterArc) {
    const Quaternion identity = QuaternionIdentity();
    EXPECT_EQ(identity, (Quaternion{0, 0, 0, 1}));
    const Quaternion quarter = QuaternionRotationAxis({0, 0, 1}, Pi / 2);
    const Quaternion half = QuaternionSlerp(identity, quarter, 0.5f);
    EXPECT_NEAR(half.z, std::sin(Pi / 8), Tolerance);
    EXPECT_NEAR(half.w, std::cos(Pi / 8), Tolerance);
    // The same rotation written with the opposite sign still takes the short way.
    const Quaternion negated{-quarter.x, -quarter.y, -quarter.z, -quarter.w};
    const Quaternion viaNegated = QuaternionSlerp(identity, negated, 0.5f);
    ExpectNear(Vec3TransformCoord({1, 0, 0}, MatrixRotationQuaternion(viaNegated)),
               Vec3TransformCoord({1, 0, 0}, MatrixRotationQuaternion(half)));
    const Quaternion end = QuaternionSlerp(identity, quarter, 1);
    EXPECT_NEAR(end.z, quarter.z, Tolerance);
    EXPECT_NEAR(end.w, quarter.w, Tolerance);
}

} // namespace
} // namespace morvane
