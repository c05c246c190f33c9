// The settings file: read once during start-up, before the avatar view exists, and written whenever the
// program ends normally.
#include "shell/MDIForm1.h"

#include "avatar_view/AvatarState.h"
#include "device/UserMessages.h"
#include "panels/frmconfigure.h"
#include "panels/frmtxt.h"
#include "shell/SettingsFile.h"
#include "shell/ShellState.h"
#include "speech/SpeechState.h"
#include "speech/frmaud.h"
#include "speech/frmsettings.h"
#include "speech/frmtalk.h"
#include "widgets/LimitedTextEdit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

namespace morvane {

QString MDIForm1::SettingsFile() const {
    return settingsFile_.isEmpty() ? SettingsFilePath(QString::fromStdString(AppPath)) : settingsFile_;
}

void MDIForm1::ld_settings() {
    const SettingsValues values = ReadSettingsFile(SettingsFile());
    auto* avatar = static_cast<frmconfigure*>(Panel(PanelKind::Avatar));
    auto* speech = static_cast<frmaud*>(Panel(PanelKind::Speech));
    auto* text = static_cast<frmtxt*>(Panel(PanelKind::Text));

    if (values.mouthClosed.value_or(false))
        MouthClosed = true;
    if (values.voiceIndex)
        SavedVoiceIndex = *values.voiceIndex;
    if (values.rate)
        SavedRate = *values.rate;
    if (values.volumeThumbLeft)
        speech->SetVolumeThumbLeft(*values.volumeThumbLeft);
    if (values.rateThumbLeft)
        speech->SetRateThumbLeft(RoundHalfEven(*values.rateThumbLeft));
    if (values.volume)
        SavedVolume = *values.volume;
    if (values.formatIndex)
        SavedFormatIndex = *values.formatIndex;
    if (values.outputIndex)
        SavedOutputIndex = *values.outputIndex;
    if (values.showMovements.value_or(false))
        ShowMovements = true;
    // The switches and check boxes show both options as they are now; the movement timer runs from the
    // avatar view's creation on.
    avatar->LoadFromState();
    if (values.backdropFile)
        BackdropFile = *values.backdropFile;
    // Only the palette's sixteen boxes can be marked; another index leaves the colour as it was.
    if (values.fontColorIndex) {
        const int index = RoundHalfEven(*values.fontColorIndex);
        if (index >= 0 && index < PaletteSize)
            text->ChooseTextColour(index);
    }
    if (values.backColorIndex) {
        const int index = RoundHalfEven(*values.backColorIndex);
        if (index >= 0 && index < PaletteSize)
            text->ChooseBackColour(index);
    }
    QFont script = talk_->Text1()->font();
    // A font without a name or size is no font: the script keeps the one it has.
    if (values.fontName && !values.fontName->isEmpty()) {
        text->Text1()->setText(*values.fontName);
        fontChoice_.name = *values.fontName;
        script.setFamily(*values.fontName);
    }
    if (values.fontSize && RoundHalfEven(*values.fontSize) > 0) {
        fontChoice_.size = RoundHalfEven(*values.fontSize);
        script.setPointSize(RoundHalfEven(*values.fontSize));
    }
    if (values.fontBold) {
        fontChoice_.bold = *values.fontBold;
        script.setBold(*values.fontBold);
    }
    talk_->Text1()->setFont(script);
}

bool MDIForm1::save_settings() {
    if (!started_)
        return true; // nothing of the file's values exists before start-up
    const auto* speech = static_cast<const frmaud*>(Panel(PanelKind::Speech));
    SettingsRecord record;
    record.mouthClosed = MouthClosed;
    record.voiceIndex = settings_->VoiceCB()->currentIndex();
    record.rate = settings_->RateSldr()->value();
    record.volumeThumbLeft = speech->VolumeThumbLeft();
    record.rateThumbLeft = speech->RateThumbLeft();
    record.volume = settings_->VolumeSldr()->value();
    record.formatIndex = settings_->FormatCB()->currentIndex();
    record.outputIndex = settings_->AudioOutputCB()->currentIndex();
    record.showMovements = ShowMovements;
    record.backdropFile = BackdropFile;
    record.fontColorIndex = FontColorIndex;
    record.backColorIndex = BackColorIndex;
    record.fontName = fontChoice_.name;
    record.fontSize = fontChoice_.size;
    record.fontBold = fontChoice_.bold;
    const QString error = WriteSettingsFile(SettingsFile(), record);
    if (error.isEmpty())
        return true;
    Messages().ShowMessage(error.toStdString(), "Message from Morvane", MessageIcon::Critical);
    return false;
}

} // namespace morvane
