// Subtitle cues from the voice's events: where sentences start when the engine marks them and when only
// the words show it, what a cue's text keeps of the markup, and the WebVTT form of times and special
// characters.
#include "SpeechEvents.h"
#include "export/WebVtt.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using test::Sentence;
using test::Word;

// A sound of the given length at 1000 samples a second, so samples are milliseconds.
OfflineSpeech Sound(std::int64_t samples, std::vector<OfflineSpeechEvent> events) {
    return test::SilentSpeech(1000, samples, std::move(events));
}

TEST(Subtitles, SentencesStartWhereTheEngineOrTheWordsSaySo) {
    const QString text = QStringLiteral("Hi there. <break time=\"1.5s\"/> Next one! Last &amp; best");
    const OfflineSpeech speech = Sound(5000, {Sentence(0, 0, 9), Word(0, 0, 2), Word(400, 3, 5),
                                              // no sentence mark after the break: the full stop decides
                                              Word(2000, 31, 4), Word(2500, 36, 3),
                                              // the engine marks this one
                                              Sentence(3000, 41, 15), Word(3100, 41, 4), Word(3600, 52, 4)});
    const std::vector<SubtitleCue> cues = SentenceCues(text, speech);
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[0].text, "Hi there.");
    EXPECT_EQ(cues[0].startMilliseconds, 0);
    EXPECT_EQ(cues[0].endMilliseconds, 2000);
    EXPECT_EQ(cues[1].text, "Next one!");
    EXPECT_EQ(cues[1].startMilliseconds, 2000);
    EXPECT_EQ(cues[1].endMilliseconds, 3000);
    EXPECT_EQ(cues[2].text, "Last & best");
    EXPECT_EQ(cues[2].startMilliseconds, 3000);
    EXPECT_EQ(cues[2].endMilliseconds, 5000);
}

TEST(Subtitles, ADecimalPointInsideMarkupStartsNoSentence) {
    const QString text = QStringLiteral("One <prosody rate=\"0.5\">two</prosody> three.");
    const OfflineSpeech speech = Sound(3000, {Word(0, 0, 3), Word(1000, 24, 3), Word(2000, 38, 5)});
    const std::vector<SubtitleCue> cues = SentenceCues(text, speech);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].text, "One two three.");
}

TEST(Subtitles, WebVttTimesAndEscapes) {
    const std::vector<SubtitleCue> cues{{0, 1500, QStringLiteral("A <b> & c")},
                                        {3723004, 3723999, QStringLiteral("Late")}};
    EXPECT_EQ(WebVttDocument(cues).toStdString(), "WEBVTT\n"
                                                  "\n1\n00:00:00.000 --> 00:00:01.500\nA &lt;b&gt; &amp; c\n"
                                                  "\n2\n01:02:03.004 --> 01:02:03.999\nLate\n");
    EXPECT_EQ(WebVttDocument({}).toStdString(), "WEBVTT\n");
}

} // namespace
} // namespace morvane
