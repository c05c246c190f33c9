#pragma once
// The audio settings window: the voice, its audio format and its output in three lists, and the voice
// itself. It owns the one voice of the program, handles its events (the mouth follows the Viseme events,
// the Speaking flag the stream events) and carries the three speech commands. The rate and volume sliders
// sit outside its visible area: the speech panel sets them, the settings file saves them.

#include "speech/SpeechState.h"
#include "speech/voice/SpVoice.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace morvane {

class frmsettings : public QDialog {
    Q_OBJECT
public:
    static constexpr std::uint32_t DefaultSpeakFlags = SVSFlagsAsync | SVSFPurgeBeforeSpeak | SVSFIsXML;
    static constexpr int MinimumRate = -20, MaximumRate = 10;

    // The options reach the voice when ld_set creates it (tests inject their audio outputs).
    explicit frmsettings(QWidget* parent = nullptr, SpVoiceOptions voiceOptions = {});
    ~frmsettings() override;

    // Creates the voice, fills the lists and applies the saved speech values. False when the voice could
    // not start: the initialization message has been shown and the program must end.
    bool ld_set();

    // The speech commands; failures are swallowed.
    void start_speech();
    void pause_speech();
    void stop_speech();
    SpeechCommands Commands();

    // Called by the speech panel after it has set a slider's value.
    void RateSldr_Click();
    void VolumeSldr_Scroll();

    // What the mouth does with a viseme: the shell hands in the avatar view's decide_viseme.
    void SetDecideViseme(std::function<void()> decideViseme) { decideViseme_ = std::move(decideViseme); }
    // How long drawing a mouth takes, in milliseconds; the voice raises its events that much earlier so
    // the mouth is on screen when its sound is heard. Asked at every Start and after every mouth.
    void SetDrawCost(std::function<int()> drawCost) { drawCost_ = std::move(drawCost); }

    SpVoice* Voice() const { return Voice_.get(); }
    bool IsSpeaking() const { return Speaking; }
    std::uint32_t SpeakFlagsValue() const { return SpeakFlags; }
    QComboBox* VoiceCB() const { return voiceCB_; }
    QComboBox* FormatCB() const { return formatCB_; }
    QComboBox* AudioOutputCB() const { return audioOutputCB_; }
    QSlider* RateSldr() const { return rateSldr_; }
    QSlider* VolumeSldr() const { return volumeSldr_; }
    QPushButton* Command1() const { return command1_; }

    // The voice's event handlers.
    void Voice_StartStream(int streamNumber, qint64 streamPosition);
    void Voice_EndStream(int streamNumber, qint64 streamPosition);
    void Voice_Viseme(int streamNumber, qint64 streamPosition, int duration, int VisemeType, int feature,
                      int VisemeId);
    void Voice_VoiceChange(int streamNumber, qint64 streamPosition, const SpObjectToken& token);

protected:
    // The close box hides the window, as OK does: the voice lives on.
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void ConnectVoiceEvents();
    void VoiceCB_Click();
    SpeechResult ApplyVoice();
    SpeechResult ApplyFormat();
    SpeechResult ApplyOutput();
    void ShowInitializationError(const QString& description);

    SpVoiceOptions voiceOptions_;
    std::unique_ptr<SpVoice> Voice_;
    std::uint32_t SpeakFlags = 0;
    bool Speaking = false;
    bool listsFilled_ = false;

    QComboBox* voiceCB_ = nullptr;
    QComboBox* formatCB_ = nullptr;
    QComboBox* audioOutputCB_ = nullptr;
    QPushButton* command1_ = nullptr;
    QSlider* rateSldr_ = nullptr;
    QSlider* volumeSldr_ = nullptr;
    std::array<QCheckBox*, 3> flagBoxes_{}; // FlagsAsync, PurgeBeforeSpeak, IsXML
    std::function<void()> decideViseme_;
    std::function<int()> drawCost_;
};

} // namespace morvane
