#pragma once
// The value types of the speech service: flags, event interests, format types, tokens, the output stream and
// its format, the voice's status, and the result of an operation that can fail. Numbers are those of the
// speech platform the program was written for, so settings files and window code carry them unchanged.

#include <QList>
#include <QMetaType>
#include <QString>

#include <cassert>
#include <optional>
#include <utility>

namespace morvane {

enum SpeechVoiceSpeakFlags : int {
    SVSFDefault = 0,
    SVSFlagsAsync = 1,
    SVSFPurgeBeforeSpeak = 2,
    SVSFIsFilename = 4,
    SVSFIsXML = 8,
    SVSFIsNotXML = 16,
    SVSFPersistXML = 32,
    SVSFNLPSpeakPunc = 64,
};

enum SpeechRunState : int {
    SRSEDone = 1,
    SRSEIsSpeaking = 2,
};

enum SpeechVoiceEvents : int {
    SVEStartInputStream = 2,
    SVEEndInputStream = 4,
    SVEVoiceChange = 8,
    SVEBookmark = 16,
    SVEWordBoundary = 32,
    SVEPhoneme = 64,
    SVESentenceBoundary = 128,
    SVEViseme = 256,
    SVEAudioLevel = 512,
    SVEPrivate = 32768,
    SVEAllEvents = 33790,
};

enum SpeechVisemeFeature : int {
    SVF_None = 0,
    SVF_Stressed = 1,
    SVF_Emphasis = 2,
};

// Format types 4 to 39: for each sample rate 8-bit mono, 8-bit stereo, 16-bit mono, 16-bit stereo.
enum SpeechAudioFormatType : int {
    SAFTDefault = -1,
    SAFTNoAssignedFormat = 0,
    SAFT8kHz8BitMono = 4,
    SAFT11kHz16BitMono = 10,
    SAFT22kHz16BitMono = 22,
    SAFT44kHz16BitStereo = 35,
    SAFT48kHz8BitMono = 36,
    SAFT48kHz16BitStereo = 39,
};

// What the window shows in its output list when the system offers no audio output (spelled as the
// original program spells it).
inline constexpr const char* NoAudioOutputText = "No audio ouput object available";

enum class SpeechErrorKind {
    EngineUnavailable, // the speech engine could not start; every operation fails with this
    InvalidArgument,   // a token, index or format type the voice does not know
    NoAudioOutput,     // an audio output was asked for and the system has none
    FileUnreadable,    // Speak with the file-name flag could not read the file
};

struct SpeechFailure {
    SpeechErrorKind kind;
    QString description;
};

// The outcome of an operation that can fail: a value, or a failure with a readable description.
template <typename T> class [[nodiscard]] SpeechExpected {
public:
    SpeechExpected(T value) : value_(std::move(value)) {}
    SpeechExpected(SpeechFailure failure) : failure_(std::move(failure)) {}

    bool ok() const { return !failure_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const {
        assert(ok());
        return *value_;
    }
    const SpeechFailure& failure() const {
        assert(!ok());
        return *failure_;
    }
    QString description() const { return failure_ ? failure_->description : QString(); }

private:
    std::optional<T> value_;
    std::optional<SpeechFailure> failure_;
};

template <> class [[nodiscard]] SpeechExpected<void> {
public:
    SpeechExpected() = default;
    SpeechExpected(SpeechFailure failure) : failure_(std::move(failure)) {}

    bool ok() const { return !failure_.has_value(); }
    explicit operator bool() const { return ok(); }
    const SpeechFailure& failure() const {
        assert(!ok());
        return *failure_;
    }
    QString description() const { return failure_ ? failure_->description : QString(); }

private:
    std::optional<SpeechFailure> failure_;
};

using SpeechResult = SpeechExpected<void>;

enum class SpeechTokenCategory { None, Voice, AudioOutput };

// A voice or an audio output. Voices are identified by the engine's voice file name ("gmw/en"), outputs
// by the system's device id. A null token (empty id) stands for "none".
struct SpObjectToken {
    QString Id;
    QString Description;
    QString Language; // voices: the main language code ("en-gb"); empty for outputs
    SpeechTokenCategory Category = SpeechTokenCategory::None;

    bool isNull() const { return Id.isEmpty(); }
    // The description in the given language; there is one description, so the locale is not used.
    QString GetDescription(int locale = 0) const {
        (void)locale;
        return Description;
    }
    friend bool operator==(const SpObjectToken&, const SpObjectToken&) = default;
};

// A token collection in a stable order. Item fails for an index outside 0 .. Count() - 1.
class SpObjectTokens {
public:
    SpObjectTokens() = default;
    explicit SpObjectTokens(QList<SpObjectToken> items) : items_(std::move(items)) {}

    int Count() const { return static_cast<int>(items_.size()); }
    SpeechExpected<SpObjectToken> Item(int index) const;
    const QList<SpObjectToken>& items() const { return items_; }

private:
    QList<SpObjectToken> items_;
};

// What an output list shows for a token collection of audio outputs: each output's description, or the one
// disabled "no output" entry when there are none.
struct AudioOutputListing {
    QStringList entries;
    bool enabled = true;
};
AudioOutputListing DescribeAudioOutputs(const SpObjectTokens& outputs);

class SpAudioFormat {
public:
    int Type() const { return type_; }
    // Accepts SAFTDefault (the engine's own format) and the format types 4 to 39.
    SpeechResult SetType(int type);

private:
    int type_ = SAFT22kHz16BitMono;
};

// The voice's audio output stream: the format it plays in.
struct SpMMAudioOut {
    SpAudioFormat Format;
};

struct SpVoiceStatus {
    int RunningState = SRSEDone;
    int CurrentStreamNumber = 0; // the stream being heard, or the last one heard
    int LastStreamNumberQueued = 0;
    int InputWordPosition = 0; // of the last word event, in characters of the spoken text
    int InputWordLength = 0;
    int InputSentencePosition = 0;
    int InputSentenceLength = 0;
    QString LastBookmark;
    int LastBookmarkId = 0;
    int VisemeId = 0;  // the viseme being heard
    QString PhonemeId; // the phoneme being heard, as the engine names it in IPA; empty in a pause
};

} // namespace morvane

Q_DECLARE_METATYPE(morvane::SpObjectToken)
