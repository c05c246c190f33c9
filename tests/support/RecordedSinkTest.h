#pragma once
// A test suite that plays into a null sink of its own and records that sink's monitor. The derived suite
// makes its application object, then calls StartRecordedSink from its SetUpTestSuite; its SetUp skips the
// test when skipReason_ says why there is no sink.

#include "support/MonitorRecorder.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace morvane::test {

class RecordedSinkTest : public ::testing::Test {
protected:
    static void StartRecordedSink() {
        QString whyNot;
        std::optional<PrivateSink> created = PrivateSink::Create(&whyNot);
        if (!created) {
            skipReason_ = whyNot;
            return;
        }
        sink_.emplace(std::move(*created));
        recorder_ = std::make_unique<MonitorRecorder>(sink_->name());
        if (!recorder_->start(&whyNot))
            skipReason_ = whyNot;
    }
    static void TearDownTestSuite() {
        recorder_.reset();
        sink_.reset();
    }
    // Records until the condition holds (true) or the time is up (false).
    static bool WaitFor(const std::function<bool()>& condition, int milliseconds) {
        QElapsedTimer waited;
        waited.start();
        while (!condition()) {
            if (waited.elapsed() > milliseconds)
                return false;
            recorder_->record(5);
        }
        return true;
    }

    static inline QString skipReason_;
    static inline std::optional<PrivateSink> sink_;
    static inline std::unique_ptr<MonitorRecorder> recorder_;
};

} // namespace morvane::test
