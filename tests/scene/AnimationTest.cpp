// Keyframe animation: blending between keys, looping, matrix keys applied step by step, and the order in
// which a tree of animations is driven.
#include "scene/CD3DAnimation.h"
#include "scene/CD3DFrame.h"
#include "scene/SceneError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace morvane {
namespace {

// The helper makes a new animation that drives the given frame. Several tests share one frame
// between animations this way.
std::shared_ptr<CD3DAnimation> Animating(const std::shared_ptr<CD3DFrame>& frame) {
    auto animation = std::make_shared<CD3DAnimation>();
    animation->SetFrame(frame);
    return animation;
}

TEST(Animation, PositionKeysBlendAndLoopByTheirLastKey) {
    auto frame = std::make_shared<CD3DFrame>();
    frame->ObjectName = "target";
    auto animation = Animating(frame);
    EXPECT_EQ(animation->FrameName(), "target");
    animation->AddPositionKey(0, {0, 0, 0});
    animation->AddPositionKey(10, {10, 0, 0});
    // A time past the last key is reduced by that key's time, for as many loops as fit. A time
    // equal to the last key finds no later key and gives no position. For example, 15 becomes 5,
    // halfway between the keys at 0 and 10.
    const struct {
        float time;
        float x;
    } cases[] = {
        {5, 5},       {0, 0},  // the pair (0, 10) with blend 0
        {10, 0},               // no key later than 10: no position
        {15, 5},               // one loop: 15 - 10
        {19.6f, 0},            // rounds to 20, two loops, -0.4 lies before the first key
        {2.5f, 2.5f}, {25, 5}, // 25 rounds to 25 (exact), 25 div 10 = 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        frame->SetMatrix(MatrixScaling(9, 9, 9)); // replaced by every SetTime
        animation->SetTime(c.time);
        EXPECT_NEAR(frame->GetPosition().x, c.x, 1e-4f);
        // There is no scale key, so each SetTime must rebuild the matrix with scale 1 in place of
        // the 9 set just before it.
        EXPECT_EQ(frame->GetMatrix()(0, 0), 1.0f);
    }
}

TEST(Animation, SingleKeyAtZeroKeepsTheStartValue) {
    auto frame = std::make_shared<CD3DFrame>();
    auto animation = Animating(frame);
    animation->AddScaleKey(0, {3, 3, 3});
    // At time 0 the only key is not later than the time, so nothing is blended in and the matrix
    // is identity, not scale 3.
    animation->SetTime(0);
    EXPECT_EQ(frame->GetMatrix(), MatrixIdentity());
    animation->SetTime(-1); // before the key: the pair (0, 0) with blend 1
    EXPECT_EQ(frame->GetMatrix(), MatrixScaling(3, 3, 3));
}

TEST(Animation, ScaleRotateTranslateInThatOrder) {
    auto frame = std::make_shared<CD3DFrame>();
    auto animation = Animating(frame);
    const Quaternion quarter = QuaternionRotationAxis({0, 0, 1}, std::numbers::pi_v<float> / 2);
    animation->AddScaleKey(0, {2, 2, 2});
    animation->AddScaleKey(10, {2, 2, 2});
    animation->AddRotateKey(0, QuaternionIdentity());
    animation->AddRotateKey(10, quarter);
    animation->AddPositionKey(0, {0, 0, 5});
    animation->AddPositionKey(10, {0, 0, 5});
    // Worked through: (1,0,0) scaled by 2 is (2,0,0). Turned 45 degrees about z, that gives
    // (2cos45, 2sin45, 0) = (√2, √2, 0). Moving by 5 along z puts the point at (√2, √2, 5).
    animation->SetTime(5); // half way: a turn of 45 degrees
    frame->UpdateFrames();
    const Vector3 moved = frame->TransformCoord({1, 0, 0});
    const float half = std::sqrt(2.0f);
    EXPECT_NEAR(moved.x, half, 1e-4f);
    EXPECT_NEAR(moved.y, half, 1e-4f);
    EXPECT_NEAR(moved.z, 5, 1e-4f);
}

// A time takes the first matrix key later than it. For example, 10 shows the key at 20 with x 2,
// and 29 shows x 3. At 30, equal to the last key, no key is later and x is 0.
TEST(Animation, MatrixKeysHoldJustBelowTheirTime) {
    auto frame = std::make_shared<CD3DFrame>();
    auto receiver = std::make_shared<CD3DAnimation>();
    // Matrix keys come only from files; load a tiny one.
    const char* text = "xof 0302txt 0032\nFrame F { }\nAnimationSet S { Animation A { { F }\n"
                       " AnimationKey { 4; 3;\n"
                       "  10;16;1,0,0,0,0,1,0,0,0,0,1,0,1,0,0,1;;,\n"
                       "  20;16;1,0,0,0,0,1,0,0,0,0,1,0,2,0,0,1;;,\n"
                       "  30;16;1,0,0,0,0,1,0,0,0,0,1,0,3,0,0,1;;; } } }\n";
    // The text is written to the test temp folder and loaded with the receiver, so its
    // AnimationSet is read. F becomes the root's first child frame.
    const std::string path = ::testing::TempDir() + "/matrix-keys.x";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(text, file);
    std::fclose(file);
    auto root = std::make_shared<CD3DFrame>();
    ASSERT_TRUE(root->InitFromFile(nullptr, path, nullptr, receiver));
    const auto target = root->GetChildFrame(0);
    const struct {
        float time;
        float x;
    } cases[] = {{5, 1}, {15, 2}, {25, 3}, {12, 2}, {20, 3}, {29, 3}, {30, 0}, {10, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        receiver->SetTime(c.time);
        EXPECT_EQ(target->GetPosition().x, c.x);
    }
}

// Times from files and callers may be anything a float or a 32-bit key holds; each case has a defined
// pose (and runs clean under the undefined-behaviour sanitizer).
TEST(Animation, ExtremeUnsortedAndNonNumericTimesGiveDefinedPoses) {
    // With keys at the lowest and highest 32-bit times, time 0 lies about halfway between them and
    // blends to x 5. This is done without overflow when the span is taken.
    constexpr std::int32_t Lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t Highest = std::numeric_limits<std::int32_t>::max();
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::vector<std::pair<std::int32_t, float>> keys; // time, x
        float time;
        float x; // NaN: any finite value
    } cases[] = {
        {"NaN time: no key is later", {{0, 2}, {10, 12}}, std::nanf(""), 0},
        {"infinite time: no key is later", {{0, 2}, {10, 12}}, Infinity, 0},
        {"minus infinity: before the first key", {{0, 2}, {10, 12}}, -Infinity, 2},
        {"past 32 bits, loops exactly", {{0, 2}, {10, 12}}, 3e9f, 2},
        {"past 64 bits", {{0, 2}, {10, 12}}, 1e30f, std::nanf("")},
        {"keys 2^32 apart", {{Lowest, 0}, {Highest, 10}}, 0, 5},
        {"unsorted: the first later key has no earlier one", {{10, 10}, {0, 0}, {5, 5}}, 3, 10},
        {"last key below the first", {{0, 0}, {10, 10}, {-10, 0}}, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = std::make_shared<CD3DFrame>();
        auto animation = Animating(frame);
        // Every key time gets a position key, a scale key of 1 and an identity rotation key. So
        // all three tracks share the same times, and the matrix translation equals the blended x.
        for (const auto& [time, x] : c.keys) {
            animation->AddPositionKey(time, {x, 0, 0});
            animation->AddScaleKey(time, {1, 1, 1});
            animation->AddRotateKey(time, QuaternionIdentity());
        }
        animation->SetTime(c.time);
        // Every matrix element must be finite, even in the case whose position is not checked.
        for (float v : frame->GetMatrix().m)
            EXPECT_TRUE(std::isfinite(v));
        if (!std::isnan(c.x)) {
            EXPECT_NEAR(frame->GetPosition().x, c.x, 1e-4f);
        }
    }
}

TEST(Animation, SetWithoutAReceiverLeavesItsInlineFrameUnattached) {
    const std::string path = ::testing::TempDir() + "/inline-frame.x";
    std::ofstream(path) << "xof 0302txt 0032\nFrame Target { }\n"
                           "AnimationSet S { Animation A { { Target } Frame Inline { } } }\n";
    // Without a receiver the loader skips the animation, together with its inline frame. Only
    // Target is attached.
    auto plain = std::make_shared<CD3DFrame>();
    ASSERT_TRUE(plain->InitFromFile(nullptr, path, nullptr, nullptr));
    ASSERT_EQ(plain->GetChildFrameCount(), 1);
    EXPECT_EQ(plain->GetChildFrame(0)->ObjectName, "Target");
    EXPECT_FALSE(plain->FindChildObject("Inline"));

    // With a receiver the inline frame is read and attached to the loaded frame, without becoming the
    // animation's target.
    auto animated = std::make_shared<CD3DFrame>();
    auto receiver = std::make_shared<CD3DAnimation>();
    ASSERT_TRUE(animated->InitFromFile(nullptr, path, nullptr, receiver));
    ASSERT_EQ(animated->GetChildFrameCount(), 2);
    EXPECT_EQ(animated->GetChildFrame(1)->ObjectName, "Inline");
    // The receiver gets one child animation, and its target is Target, the first loaded frame, not
    // Inline.
    ASSERT_EQ(receiver->GetChildCount(), 1);
    EXPECT_EQ(receiver->GetChild(0)->GetFrame(), animated->GetChildFrame(0));
}

TEST(Animation, ChildrenAreDrivenBeforeTheirParentsOwnFrame) {
    auto frame = std::make_shared<CD3DFrame>();
    auto parent = Animating(frame);
    // Parent and child both drive the same frame with different constant positions. So the x left
    // after SetTime shows which one wrote last.
    auto child = Animating(frame);
    parent->AddPositionKey(0, {1, 0, 0});
    parent->AddPositionKey(10, {1, 0, 0});
    child->AddPositionKey(0, {2, 0, 0});
    child->AddPositionKey(10, {2, 0, 0});
    parent->AddChild(child);
    // A null child is not added, so the count stays 1 and index 1 is out of range.
    parent->AddChild(nullptr); // ignored
    EXPECT_EQ(parent->GetChildCount(), 1);
    EXPECT_THROW(parent->GetChild(1), SceneError);
    parent->SetTime(5);
    EXPECT_EQ(frame->GetPosition().x, 1); // the parent wrote last

    // A parent with no frame of its own still passes SetTime to its children, so the child's x of
    // 2 is written.
    auto frameless = std::make_shared<CD3DAnimation>();
    frameless->AddChild(child);
    frameless->SetTime(5);
    EXPECT_EQ(frame->GetPosition().x, 2);
}

} // namespace
} // namespace morvane
