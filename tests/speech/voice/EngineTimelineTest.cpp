// The engine with the timeline, without an audio device: which visemes a known text gives and where, that
// markup is obeyed (a break adds its silence and moves later events by as much; a tag is not read out), voice
// switches and bookmarks, word positions, and the rate and volume mappings.
#include "speech/voice/VisemeMap.h"
#include "speech/voice/internal/EspeakEngine.h"
#include "speech/voice/internal/SynthesisTimeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace morvane {
namespace {

// The outcome of one synthesis: the sample count the timeline produced, the largest absolute
// sample value seen, and the timeline's events in the order it returned them.
struct Spoken {
    std::int64_t samples = 0;
    int peak = 0;
    std::vector<ScheduledEvent> events;

    // Keeps only the events of one kind and leaves them in their original order, so the tests can
    // compare them by index.
    std::vector<ScheduledEvent> of(SpeechEventKind kind) const {
        std::vector<ScheduledEvent> selected;
        for (const ScheduledEvent& event : events)
            if (event.kind == kind)
                selected.push_back(event);
        return selected;
    }
    // Assumes the engine produces 22050 samples a second, so 44100 samples reads as 2.0 seconds.
    double seconds() const { return samples / 22050.0; }
};

// Feeds each synthesized block to a SynthesisTimeline and tracks the peak along the way. Call
// finish only after synthesize has returned, because it closes the timeline and takes its events.
class Collector : public EngineListener {
public:
    // The text is handed to the timeline so that word positions refer to it. The resolver builds a
    // token whose only field is the engine's identifier as its Id, which is what the voice-change
    // test compares.
    explicit Collector(const QString& text)
        : timeline_(text, EspeakEngine::Instance().sampleRate(), [](const std::string& identifier) {
              SpObjectToken token;
              token.Id = QString::fromStdString(identifier);
              return token;
          }) {}
    void onStarted(const std::string& voice) override { timeline_.start(voice); }
    bool onSynthesized(const std::int16_t* samples, int count, const std::vector<EngineEvent>& events,
                       const std::string& voice) override {
        timeline_.addBlock(samples, count, events, voice);
        // The null check lets a block that has events but no sample data pass without reading it.
        // Each value is widened to int before abs, so -32768 gives 32768.
        for (int i = 0; samples && i < count; ++i)
            spoken_.peak = std::max(spoken_.peak, std::abs(static_cast<int>(samples[i])));
        return true;
    }
    Spoken finish() {
        // The timeline is finished before its sample count and events are read, so both include
        // whatever it adds on finishing.
        timeline_.finish();
        spoken_.samples = timeline_.producedSamples();
        spoken_.events = timeline_.takeEvents();
        return spoken_;
    }

private:
    SynthesisTimeline timeline_;
    Spoken spoken_;
};

// Clamps rate and volume with AcceptedRate and AcceptedVolume before converting them, so an
// out-of-range argument behaves like its clamped value. An empty voice selects the engine's
// default. If synthesis does not complete, the expectation fails but whatever was collected is
// still returned.
Spoken Speak(const QString& text, int rate = 0, int volume = 100, const QString& voice = {}) {
    EspeakEngine& engine = EspeakEngine::Instance();
    SynthesisRequest request;
    request.utf8Text = text.toUtf8();
    request.markup = true;
    request.voiceIdentifier = voice.isEmpty() ? engine.defaultVoiceIdentifier() : voice;
    request.speed = EngineSpeedForRate(AcceptedRate(rate));
    request.amplitude = AmplitudeForVolume(AcceptedVolume(volume));
    // The collector is built from the same text as the request, so the word positions it yields
    // index into that text.
    Collector collector(text);
    EXPECT_EQ(engine.synthesize(request, collector), SynthesisOutcome::Completed);
    return collector.finish();
}

class Engine : public ::testing::Test {
protected:
    // If the shared engine failed to start, each test stops here with the engine's error instead
    // of failing on every assertion.
    void SetUp() override {
        ASSERT_TRUE(EspeakEngine::Instance().ok()) << EspeakEngine::Instance().error().toStdString();
    }
};

TEST_F(Engine, VisemesOfAKnownWordFollowTheTable) {
    const Spoken bob = Speak(QStringLiteral("Bob"));
    std::vector<int> ids;
    for (const ScheduledEvent& viseme : bob.of(SpeechEventKind::Viseme))
        ids.push_back(viseme.nextId);
    EXPECT_EQ(ids, (std::vector<int>{21, 3, 21, 0})); // b, ɒ, b, then silence
}

TEST_F(Engine, VisemeEventsComeAtBoundariesWithTheEndedVisemesDuration) {
    const Spoken spoken = Speak(QStringLiteral("Nice weather for ducks, she said quietly."));
    const std::vector<ScheduledEvent> visemes = spoken.of(SpeechEventKind::Viseme);
    ASSERT_GT(visemes.size(), 20u);
    // The trace starts from silence (id 0) at sample 0. Each event must name as current the viseme
    // the previous event began, and its duration must be the whole milliseconds since then: an
    // event 2205 samples later carries 100.
    int current = 0;
    std::int64_t start = 0;
    for (const ScheduledEvent& viseme : visemes) {
        EXPECT_EQ(viseme.currentId, current);
        EXPECT_NE(viseme.nextId, viseme.currentId);
        EXPECT_EQ(viseme.duration, (viseme.sample - start) * 1000 / 22050);
        EXPECT_GE(viseme.sample, start);
        current = viseme.nextId;
        start = viseme.sample;
    }
    // After the last event the mouth is back at silence, and that event lies within the produced
    // sound.
    EXPECT_EQ(current, 0);
    EXPECT_LE(visemes.back().sample, spoken.samples);
    // The events of all kinds together must be ordered by sample.
    EXPECT_TRUE(
        std::is_sorted(spoken.events.begin(), spoken.events.end(),
                       [](const ScheduledEvent& a, const ScheduledEvent& b) { return a.sample < b.sample; }));
}

TEST_F(Engine, ABreakAddsItsSilenceAndMovesLaterEventsByAsMuch) {
    const Spoken plain = Speak(QStringLiteral("Hello world."));
    const Spoken paused = Speak(QStringLiteral("Hello <break time=\"1s\"/> world."));
    // The one-second break lengthens the sound by about a second, within 0.15 s.
    EXPECT_NEAR(paused.seconds() - plain.seconds(), 1.0, 0.15);
    const auto plainWords = plain.of(SpeechEventKind::Word);
    const auto pausedWords = paused.of(SpeechEventKind::Word);
    ASSERT_EQ(plainWords.size(), 2u);
    ASSERT_EQ(pausedWords.size(), 2u);
    // The word after the break moves by the same second, so later events are shifted rather than
    // left where they were.
    EXPECT_NEAR((pausedWords[1].sample - plainWords[1].sample) / 22050.0, 1.0, 0.15);
    // The silence is a pause viseme, not a held mouth.
    bool silentAcrossBreak = false;
    // Looks for a switch to viseme 0 strictly between the two words.
    for (const ScheduledEvent& viseme : paused.of(SpeechEventKind::Viseme))
        if (viseme.nextId == 0 && viseme.sample < pausedWords[1].sample &&
            viseme.sample > pausedWords[0].sample)
            silentAcrossBreak = true;
    EXPECT_TRUE(silentAcrossBreak);
}

TEST_F(Engine, TagsAreObeyedNotReadAloud) {
    const Spoken plain = Speak(QStringLiteral("Hello there world."));
    const Spoken tagged =
        Speak(QStringLiteral("Hello <prosody volume=\"medium\">there</prosody> <unknown-tag "
                             "attribute=\"value\"/>world."));
    // A length within a tenth of the plain text's, together with exactly three words, shows that
    // neither tag was spoken.
    EXPECT_NEAR(tagged.seconds(), plain.seconds(), 0.1 * plain.seconds());
    EXPECT_EQ(tagged.of(SpeechEventKind::Word).size(), 3u);
}

TEST_F(Engine, AVoiceElementSwitchesTheVoiceWhereItsSoundBegins) {
    const QString text =
        QStringLiteral("Hello. <voice xml:lang=\"fr\">Bonjour monsieur.</voice> Back again.");
    const Spoken spoken = Speak(text);
    const auto changes = spoken.of(SpeechEventKind::VoiceChange);
    const auto words = spoken.of(SpeechEventKind::Word);
    // Two changes are expected: one into French where the element starts, and one back to the
    // default voice after it closes.
    ASSERT_EQ(changes.size(), 2u);
    ASSERT_EQ(words.size(), 5u);
    EXPECT_EQ(changes[0].token.Id, QStringLiteral("roa/fr"));
    EXPECT_EQ(changes[1].token.Id, EspeakEngine::Instance().defaultVoiceIdentifier());
    EXPECT_EQ(text.mid(words[1].textPosition, words[1].textLength), QStringLiteral("Bonjour"));
    // Each change falls after the last word before it and no later than the first word spoken in
    // the new voice.
    EXPECT_GT(changes[0].sample, words[0].sample);
    EXPECT_LE(changes[0].sample, words[1].sample);
    EXPECT_GT(changes[1].sample, words[2].sample);
    EXPECT_LE(changes[1].sample, words[3].sample);
}

TEST_F(Engine, BookmarksCarryTheirNameAndNumber) {
    const Spoken spoken = Speak(QStringLiteral("One <mark name=\"12\"/> two <mark name=\"here\"/> three."));
    const auto marks = spoken.of(SpeechEventKind::Bookmark);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].name, QStringLiteral("12"));
    // A mark whose name is a number carries that number. A name that is not a number, such as
    // "here", gives 0.
    EXPECT_EQ(marks[0].number, 12);
    EXPECT_EQ(marks[1].name, QStringLiteral("here"));
    EXPECT_EQ(marks[1].number, 0);
    EXPECT_LT(marks[0].sample, marks[1].sample);
}

TEST_F(Engine, WordPositionsCountTheTextsOwnCharacters) {
    // The emoji takes two UTF-16 units in the QString. Cutting "grandma" and "now" out exactly
    // therefore needs positions counted in QString's own units.
    const QString text = QStringLiteral("Smile \U0001F600 at <emphasis>grandma</emphasis> now.");
    const Spoken spoken = Speak(text);
    QStringList words;
    for (const ScheduledEvent& word : spoken.of(SpeechEventKind::Word))
        words.append(text.mid(word.textPosition, word.textLength));
    EXPECT_TRUE(words.contains(QStringLiteral("grandma"))) << words.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("now"))) << words.join(QLatin1Char('|')).toStdString();
}

TEST_F(Engine, EachRateStepIsFasterThanTheOneBelow) {
    // A rate below MinimumRate (-20) or above MaximumRate is clamped to that end. Rate 0 maps to
    // engine speed 175 with a second field of 0.
    EXPECT_EQ(AcceptedRate(-25), MinimumRate);
    EXPECT_EQ(MinimumRate, -20);
    EXPECT_EQ(AcceptedRate(25), MaximumRate);
    EXPECT_EQ(AcceptedRate(-3), -3);
    EXPECT_EQ(EngineSpeedForRate(0), (EngineSpeed{175, 0}));
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog.");
    double previous = 1e9;
    double slowest = 0;
    double normal = 0;
    // previous starts very large so that the slowest rate passes the first comparison. Once the
    // loop ends, previous holds the time at the fastest rate.
    for (int rate = MinimumRate; rate <= MaximumRate; ++rate) {
        SCOPED_TRACE(rate);
        const double seconds = Speak(text, rate).seconds();
        EXPECT_LT(seconds, previous);
        previous = seconds;
        if (rate == MinimumRate)
            slowest = seconds;
        if (rate == 0)
            normal = seconds;
    }
    EXPECT_GT(slowest / normal, 2.0); // the slowest is several times as slow
    // previous now holds the fastest rate's time, so normal is compared against the fastest here.
    EXPECT_GT(normal / previous, 2.0);
}

TEST_F(Engine, VolumeScalesTheAmplitude) {
    EXPECT_EQ(AcceptedVolume(-5), 0);
    EXPECT_EQ(AcceptedVolume(150), 100);
    const QString text = QStringLiteral("Testing the volume.");
    // The peak of 5000 or more keeps the half-volume ratio meaningful. Volume 50 must land within
    // 0.12 of half the peak, and volume 0 must peak at 0.
    const int full = Speak(text, 0, 100).peak;
    const int half = Speak(text, 0, 50).peak;
    EXPECT_GT(full, 5000);
    EXPECT_NEAR(static_cast<double>(half) / full, 0.5, 0.12);
    EXPECT_EQ(Speak(text, 0, 0).peak, 0);
}

TEST_F(Engine, PhonemesOfManyLanguagesAllHaveVisemes) {
    struct Sample {
        const char* voice;
        const char* text;
    };
    const Sample samples[] = {
        {"gmw/de", "Ich möchte zwölf Brötchen und Pfannkuchen."},
        {"roa/fr", "Un bon vin blanc, s'il vous plaît."},
        {"zle/ru", "Съешь же ещё этих мягких французских булок."},
        {"sit/cmn", "你好，世界。"},
        {"inc/hi", "नमस्ते दुनिया"},
        {"zlw/pl", "Zażółć gęślą jaźń."},
        {"sem/ar", "مرحبا بالعالم"},
    };
    // For each voice the engine must first know the identifier. None of that voice's phoneme names
    // may then fall through to the viseme map's last resort, and the text must give more than five
    // visemes.
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.voice);
        ASSERT_NE(EspeakEngine::Instance().findVoice(QString::fromLatin1(sample.voice)), nullptr);
        const Spoken spoken =
            Speak(QString::fromUtf8(sample.text), 0, 100, QString::fromLatin1(sample.voice));
        const auto phonemes = spoken.of(SpeechEventKind::Phoneme);
        EXPECT_GT(phonemes.size(), 5u);
        for (const ScheduledEvent& phoneme : phonemes) {
            const QByteArray name = phoneme.name.toUtf8();
            EXPECT_FALSE(VisemesForPhoneme(std::string_view(name.constData(), name.size())).usedLastResort)
                << name.toStdString();
        }
        EXPECT_GT(spoken.of(SpeechEventKind::Viseme).size(), 5u);
    }
}

} // namespace
} // namespace morvane
