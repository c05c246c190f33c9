/*
 * Builds the fixed-size audio settings dialog and drives the program's one SpVoice through it. The
 * constructor only lays out the controls. ld_set must run next: it creates the voice, fills the
 * voice, format and output lists, applies the saved indices, rate and volume, and only then wires
 * the lists so that later selections take effect at once. The three speech commands read and write
 * shared speech state (SpeechText, SpeechPaused, SpeakFlags) and the Speaking member, which the
 * voice's stream events also set. The commands, the slider handlers and ApplyFormat/ApplyOutput
 * return early or fail while Voice_ is null, as it is after a failed start.
 */
#include "speech/frmsettings.h"

#include "avatar_view/AvatarState.h"
#include "device/UserMessages.h"
#include "speech/voice/AudioFormat.h"
#include "widgets/Twips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace morvane {

namespace {

// Every place below is in twips and is turned into pixels by TwipsToPixels. Each rectangle gives
// left, top, width, height.
constexpr int WindowWidthTwips = 5205, WindowHeightTwips = 3000;
constexpr TwipRect VoiceLabelPlace{120, 360, 1335, 375};
constexpr TwipRect VoiceListPlace{1560, 360, 3300, 330};
constexpr TwipRect FormatLabelPlace{135, 990, 1335, 375};
constexpr TwipRect FormatListPlace{1560, 990, 3300, 330};
constexpr TwipRect OutputLabelPlace{135, 1620, 1335, 375};
constexpr TwipRect OutputListPlace{1560, 1665, 3300, 330};
constexpr TwipRect OkButtonPlace{1935, 2385, 1215, 375};
// The controls nobody sees stand below the window's designed size.
constexpr TwipRect RateSliderPlace{120, 3300, 2400, 330};
constexpr TwipRect VolumeSliderPlace{2640, 3300, 2400, 330};
constexpr TwipRect SpeakFlagsFramePlace{120, 3750, 2400, 1200};
constexpr TwipRect HiddenFlagsPlace{2640, 3750, 2400, 1200};
// The height of one check box row. Box n sits n rows below its owner's top, so the frame's first
// box, at row 1, starts 330 twips down.
constexpr int FlagRowTwips = 330;

constexpr int MinimumVolume = 0, MaximumVolume = 100;
constexpr double FontPoints = 8.25;
const char* const InitializationTitle = "ROREze";

// std::lround rounds halves away from zero: 2.5 gives 3 and -0.5 gives -1.
int Rounded(double value) {
    return static_cast<int>(std::lround(value));
}

// A stale settings file may name an entry that no longer exists: it gets what a first start would have
// chosen, not entry 0 (of the formats, 8 kHz 8-bit mono: the worst sound on offer).
int IndexWithin(double saved, int count, double firstStart) {
    // Example: a saved 7.4 with five entries rounds to 7, which is out of range, so the
    // first-start index is tried. If that is out of range too, or the list is empty, the result is
    // 0.
    const int index = Rounded(saved);
    if (index >= 0 && index < count)
        return index;
    const int fallback = Rounded(firstStart);
    return fallback >= 0 && fallback < count ? fallback : 0;
}

} // namespace

frmsettings::frmsettings(QWidget* parent, SpVoiceOptions voiceOptions)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      voiceOptions_(std::move(voiceOptions)) {
    setWindowTitle(QStringLiteral("Audio Settings"));
    setObjectName(QStringLiteral("frmsettings"));
    // The font is set on the dialog before any control exists, so every child created in
    // CreateControls inherits it.
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(FontPoints);
    setFont(font);
    setFixedSize(TwipsToPixels(WindowWidthTwips), TwipsToPixels(WindowHeightTwips));
    CreateControls();
}

frmsettings::~frmsettings() = default;

void frmsettings::CreateControls() {
    auto label = [this](const char* caption, const char* name, const TwipRect& place) {
        auto* control = new QLabel(QString::fromUtf8(caption), this);
        control->setObjectName(QString::fromUtf8(name));
        control->setGeometry(TwipsToPixels(place));
    };
    auto list = [this](const char* name, const TwipRect& place) {
        auto* control = new QComboBox(this);
        control->setObjectName(QString::fromUtf8(name));
        control->setGeometry(TwipsToPixels(place));
        // Not editable, so the current index always names an entry that came from the voice.
        control->setEditable(false);
        return control;
    };
    label("Voice", "Label1_0", VoiceLabelPlace);
    voiceCB_ = list("VoiceCB", VoiceListPlace);
    label("Format", "Label1_3", FormatLabelPlace);
    formatCB_ = list("FormatCB", FormatListPlace);
    label("Audio", "Label1_4", OutputLabelPlace);
    audioOutputCB_ = list("AudioOutputCB", OutputListPlace);

    command1_ = new QPushButton(QStringLiteral("OK"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setGeometry(TwipsToPixels(OkButtonPlace));
    command1_->setDefault(true);
    // OK only hides the dialog. The voice and every list keep their state for the next showing.
    connect(command1_, &QPushButton::clicked, this, &QWidget::hide);

    auto slider = [this](const char* name, const char* tip, int minimum, int maximum, const TwipRect& place) {
        auto* control = new QSlider(Qt::Horizontal, this);
        control->setObjectName(QString::fromUtf8(name));
        control->setToolTip(QString::fromUtf8(tip));
        control->setRange(minimum, maximum);
        control->setGeometry(TwipsToPixels(place));
        return control;
    };
    // The rate range is -20..10 and the volume range is 0..100. These sliders are moved only by
    // setValue, in ld_set or by the speech panel, which then calls RateSldr_Click or
    // VolumeSldr_Scroll.
    rateSldr_ = slider("RateSldr", "Changes voice playback rate", MinimumRate, MaximumRate, RateSliderPlace);
    volumeSldr_ = slider("VolumeSldr", "Changes voice playback volume", MinimumVolume, MaximumVolume,
                         VolumeSliderPlace);

    // The speak flags, mirrored for show: nothing reads these boxes.
    auto* frame = new QGroupBox(QStringLiteral("Speak Flags"), this);
    // The frame must have its size before the flag boxes are made, because flag sizes each box to
    // owner->width().
    frame->setGeometry(TwipsToPixels(SpeakFlagsFramePlace));
    frame->setVisible(false);
    auto* others = new QWidget(this);
    others->setGeometry(TwipsToPixels(HiddenFlagsPlace));
    auto flag = [](QWidget* owner, const char* caption, const char* name, int row) {
        auto* box = new QCheckBox(QString::fromUtf8(caption), owner);
        box->setObjectName(QString::fromUtf8(name));
        box->setGeometry(0, TwipsToPixels(row * FlagRowTwips), owner->width(), TwipsToPixels(FlagRowTwips));
        return box;
    };
    // Only the frame's three boxes are kept; ld_set checks them all. The three boxes made in
    // others are owned by that widget and never referenced again.
    flagBoxes_ = {flag(frame, "FlagsAsync", "chkSpFlagAync", 1),
                  flag(frame, "PurgeBeforeSpeak", "chkSpFlagPurgeBeforeSpeak", 2),
                  flag(frame, "IsXML", "chkSpFlagIsXML", 3)};
    flag(others, "IsFilename", "chkSpFlagIsFilename", 0);
    flag(others, "PersistXML", "chkSpFlagPersistXML", 1);
    flag(others, "NLPSpeakPunc", "chkSpFlagNLPSpeakPunc", 2);
}

bool frmsettings::ld_set() {
    // voiceOptions_ reaches the voice only here. A voice that fails to initialize ends the start
    // with its own error text.
    Voice_ = std::make_unique<SpVoice>(voiceOptions_);
    if (!Voice_->IsInitialized()) {
        ShowInitializationError(Voice_->InitializationError());
        return false;
    }
    // Connected before the first SetVoice, so a VoiceChange from ApplyVoice already moves
    // voiceCB_. The lists' own change signals are not connected yet, so this cannot loop back into
    // ApplyVoice.
    ConnectVoiceEvents();

    const SpObjectTokens voices = Voice_->GetVoices(QString(), QString());
    if (voices.Count() == 0) {
        ShowInitializationError(QStringLiteral("The speech engine offers no voice."));
        return false;
    }
    for (const SpObjectToken& voice : voices.items())
        voiceCB_->addItem(voice.GetDescription(0));
    // The index must be chosen before ApplyVoice, which reads voiceCB_->currentIndex().
    voiceCB_->setCurrentIndex(IndexWithin(SavedVoiceIndex, voiceCB_->count(), DefaultVoiceIndex));
    if (const SpeechResult chosen = ApplyVoice(); !chosen) {
        ShowInitializationError(chosen.description());
        return false;
    }

    // Each entry carries its format type as item data. ApplyFormat reads currentData(), not the
    // row, so the row order does not matter.
    for (int type = SAFT8kHz8BitMono; type <= SAFT48kHz16BitStereo; ++type)
        formatCB_->addItem(AudioFormatTypeName(type), type);

    // Each slider is read back from the voice rather than from the saved value, so it shows what
    // the voice actually holds.
    Voice_->SetRate(Rounded(SavedRate));
    rateSldr_->setValue(Voice_->Rate());
    Voice_->SetVolume(Rounded(SavedVolume));
    volumeSldr_->setValue(Voice_->Volume());

    // A refused format is not fatal: its result is discarded and the start goes on.
    formatCB_->setCurrentIndex(IndexWithin(SavedFormatIndex, formatCB_->count(), DefaultFormatIndex));
    (void)ApplyFormat();

    // Whether the output list can be used comes from the listing, not from its entry count.
    const AudioOutputListing outputs = DescribeAudioOutputs(Voice_->GetAudioOutputs(QString(), QString()));
    audioOutputCB_->addItems(outputs.entries);
    audioOutputCB_->setEnabled(outputs.enabled);
    audioOutputCB_->setCurrentIndex(
        IndexWithin(SavedOutputIndex, audioOutputCB_->count(), DefaultOutputIndex));
    (void)ApplyOutput();

    // The three checked boxes mirror the three bits of DefaultSpeakFlags: async, purge before
    // speak and XML.
    SpeakFlags = DefaultSpeakFlags;
    for (QCheckBox* box : flagBoxes_)
        box->setChecked(true);
    Speaking = false;
    SpeechPaused = false;

    // From here on a selection, by the user or by the program, takes effect at once.
    connect(voiceCB_, &QComboBox::currentIndexChanged, this, &frmsettings::VoiceCB_Click);
    connect(formatCB_, &QComboBox::currentIndexChanged, this, [this] { (void)ApplyFormat(); });
    connect(audioOutputCB_, &QComboBox::currentIndexChanged, this, [this] { (void)ApplyOutput(); });
    return true;
}

void frmsettings::ConnectVoiceEvents() {
    SpVoice* voice = Voice_.get();
    connect(voice, &SpVoice::StartStream, this, &frmsettings::Voice_StartStream);
    connect(voice, &SpVoice::EndStream, this, &frmsettings::Voice_EndStream);
    connect(voice, &SpVoice::Viseme, this, &frmsettings::Voice_Viseme);
    connect(voice, &SpVoice::VoiceChange, this, &frmsettings::Voice_VoiceChange);
    // Word, Sentence, Phoneme, Bookmark and AudioLevel change nothing here: the script's selection and
    // caret stay where the user left them.
}

void frmsettings::ShowInitializationError(const QString& description) {
    // Uses \r\n line breaks and shows the description between two blank lines.
    const std::string text =
        "Error in initialization: \r\n\r\n" + description.toStdString() + "\r\n\r\nShutting down.";
    Messages().ShowMessage(text, InitializationTitle, MessageIcon::Critical);
    // The voice is released before the program is told to end, so any handler that still runs
    // finds Voice_ null.
    Voice_.reset();
    Messages().EndProgram();
}

SpeechResult frmsettings::ApplyVoice() {
    // The voice list is queried afresh on each call. An index of -1 or one past the list comes
    // back as a failure, which is returned unchanged.
    const SpeechExpected<SpObjectToken> token =
        Voice_->GetVoices(QString(), QString()).Item(voiceCB_->currentIndex());
    if (!token)
        return token.failure();
    return Voice_->SetVoice(token.value());
}

void frmsettings::VoiceCB_Click() {
    if (!Voice_)
        return;
    if (ApplyVoice())
        return;
    // A voice the service refuses is not left showing as if it were in use.
    const QString inUse = Voice_->Voice().GetDescription(0);
    // The blocker keeps this correction from re-entering VoiceCB_Click. If no entry has that exact
    // description, findText gives -1 and the list shows no selection.
    const QSignalBlocker quiet(voiceCB_);
    voiceCB_->setCurrentIndex(voiceCB_->findText(inUse, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

SpeechResult frmsettings::ApplyFormat() {
    if (!Voice_)
        return SpeechFailure{SpeechErrorKind::EngineUnavailable, QStringLiteral("There is no voice.")};
    Voice_->SetAllowAudioOutputFormatChangesOnNextSet(false);
    SpMMAudioOut stream = Voice_->AudioOutputStream();
    // A refused type returns before the voice is given the stream.
    if (const SpeechResult typed = stream.Format.SetType(formatCB_->currentData().toInt()); !typed)
        return typed;
    return Voice_->SetAudioOutputStream(stream);
}

SpeechResult frmsettings::ApplyOutput() {
    if (!Voice_)
        return SpeechFailure{SpeechErrorKind::EngineUnavailable, QStringLiteral("There is no voice.")};
    const SpeechExpected<SpObjectToken> token =
        Voice_->GetAudioOutputs(QString(), QString()).Item(audioOutputCB_->currentIndex());
    if (!token)
        return token.failure();
    // After an output change the selected format is applied again, now to the new output's stream.
    if (const SpeechResult chosen = Voice_->SetAudioOutput(token.value()); !chosen)
        return chosen;
    return ApplyFormat();
}

void frmsettings::RateSldr_Click() {
    if (Voice_)
        Voice_->SetRate(rateSldr_->value());
}

void frmsettings::VolumeSldr_Scroll() {
    if (Voice_)
        Voice_->SetVolume(volumeSldr_->value());
}

void frmsettings::start_speech() {
    if (!Voice_)
        return;
    // The event lead is refreshed before each Start, because the drawing cost can change between
    // utterances.
    if (drawCost_)
        Voice_->SetEventLeadMilliseconds(drawCost_());
    // Trace: when paused with speech under way, only Resume runs and the old text continues. When
    // paused with nothing speaking, the new text is spoken and then resumed, because the voice
    // still holds its pause.
    if (!(SpeechPaused && Speaking)) {
        if (const SpeechExpected<int> spoken =
                Voice_->Speak(QString::fromStdString(SpeechText), static_cast<int>(SpeakFlags));
            !spoken) {
            Speaking = false;
            return;
        }
    }
    if (SpeechPaused && !Voice_->Resume()) {
        Speaking = false;
        return;
    }
    Speaking = true;
    SpeechPaused = false;
}

void frmsettings::pause_speech() {
    if (!Voice_)
        return;
    // SpeechPaused is read as it stood before the press: frmtalk::PauseClicked flips it only after
    // this command returns.
    if (!SpeechPaused)
        (void)Voice_->Pause();
    else
        (void)Voice_->Resume();
}

void frmsettings::stop_speech() {
    if (!Voice_)
        return;
    // Speaking an empty text with the purge flag discards everything queued. If that fails,
    // Speaking and SpeechPaused keep their values.
    if (!Voice_->Speak(QString(), SVSFPurgeBeforeSpeak))
        return;
    // The voice keeps a pause across a purge; a later Start must be heard.
    if (Voice_->IsPaused())
        (void)Voice_->Resume();
    Speaking = false;
    SpeechPaused = false;
}

SpeechCommands frmsettings::Commands() {
    // Each command captures this, so the dialog must outlive anyone holding these commands.
    return {[this] { start_speech(); }, [this] { pause_speech(); }, [this] { stop_speech(); }};
}

void frmsettings::Voice_StartStream(int, qint64) {
    Speaking = true;
}

void frmsettings::Voice_EndStream(int, qint64) {
    Speaking = false;
}

void frmsettings::Voice_Viseme(int, qint64, int, int VisemeType, int, int) {
    // Of the event's values, only VisemeType is used: it becomes NextViseme, which decideViseme_
    // then acts on.
    NextViseme = static_cast<float>(VisemeType);
    // Later events queued meanwhile run inside this yield; the mouth then shows the newest viseme.
    QCoreApplication::processEvents();
    if (decideViseme_)
        decideViseme_();
    // The cost of a mouth moves with the machine's load: the voice follows it from its next event on.
    if (drawCost_ && Voice_)
        Voice_->SetEventLeadMilliseconds(drawCost_());
}

void frmsettings::Voice_VoiceChange(int, qint64, const SpObjectToken& token) {
    const QString description = token.GetDescription(0);
    // Matches by exact description. When nothing matches, the list is left as it was. Once ld_set
    // has connected the list, a changed index here runs VoiceCB_Click, which sets the same voice
    // again.
    for (int index = 0; index < voiceCB_->count(); ++index) {
        if (voiceCB_->itemText(index) == description) {
            voiceCB_->setCurrentIndex(index);
            return;
        }
    }
}

void frmsettings::closeEvent(QCloseEvent* event) {
    // The close is refused so the dialog and its voice are never destroyed by the close box.
    event->ignore();
    hide();
}

} // namespace morvane
