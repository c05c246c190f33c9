/*
 * Builds the View panel's eight picture buttons from one table and wires each click to the
 * matching CameraCommands member. The table's order is also the order of buttons_, which Button
 * uses to find a button by name. Hovering a button highlights it and sets a flag; the next move
 * over the panel's background clears every highlight at once.
 */
#include "panels/frmcamera.h"

#include "widgets/PictureButton.h"

#include <QPainter>

#include <cstring>

namespace morvane {

namespace {

struct ButtonPlace {
    const char* name;
    const char* picture;
    int left, top, width, height;
    const char* tooltip;
    // A pointer to a CameraCommands member, so one table can name the command each button runs.
    std::function<void()> CameraCommands::*command;
};

const ButtonPlace Buttons[] = {
    {"Image2", "pan_up", 1140, 1095, 480, 480, "UP", &CameraCommands::moveUp},
    {"Image4", "pan_left", 555, 1545, 480, 480, nullptr, &CameraCommands::moveLeft},
    {"Image1", "pan_right", 1665, 1545, 480, 480, nullptr, &CameraCommands::moveRight},
    {"Image3", "pan_down", 1140, 1980, 480, 480, nullptr, &CameraCommands::moveDown},
    {"Picture1", "zoom_out", 975, 3000, 540, 405, nullptr, &CameraCommands::zoomOut},
    {"Picture2", "zoom_in", 1680, 3000, 540, 405, nullptr, &CameraCommands::zoomIn},
    {"Image6", "rotate", 975, 4200, 540, 405, "Rotate", &CameraCommands::rotate},
    {"Image7", "reset", 1680, 4200, 540, 405, "Reset", &CameraCommands::reset},
};

} // namespace

frmcamera::frmcamera(CameraCommands commands, QWidget* parent) : CollapsiblePanel(PanelKind::View, parent) {
    AddCaption("Pan", 390, 810);
    AddCaption("Zoom", 450, 2565);
    AddCaption("Orientation", 390, 3765);
    for (std::size_t index = 0; index < std::size(Buttons); ++index) {
        const ButtonPlace& place = Buttons[index];
        auto* button = new PictureButton(QString::fromUtf8(place.picture), this);
        button->setObjectName(QString::fromUtf8(place.name));
        Place(button, place.left, place.top, place.width, place.height);
        button->ShowPicture(QString::fromUtf8(place.picture), PictureLook::Normal);
        if (place.tooltip)
            button->setToolTip(QString::fromUtf8(place.tooltip));
        // The command is copied out of commands when the button is made; an empty one makes the
        // click do nothing.
        connect(button, &PictureButton::clicked, this, [command = commands.*place.command] {
            if (command)
                command();
        });
        // A button stays highlighted until the pointer crosses the panel's background.
        connect(button, &PictureButton::hovered, this, [this, button] {
            button->ShowPicture(button->PictureName(), PictureLook::Highlighted);
            buttonHighlighted_ = true;
        });
        buttons_[index] = button;
    }
}

PictureButton* frmcamera::Button(const char* name) const {
    // Searches the table's names in order; an unknown name gives nullptr.
    for (std::size_t index = 0; index < std::size(Buttons); ++index)
        if (std::strcmp(Buttons[index].name, name) == 0)
            return buttons_[index];
    return nullptr;
}

void frmcamera::BackgroundHovered() {
    // The flag avoids repainting all eight buttons on every move over the background.
    if (!buttonHighlighted_)
        return;
    for (PictureButton* button : buttons_)
        button->ShowPicture(button->PictureName(), PictureLook::Normal);
    buttonHighlighted_ = false;
}

void frmcamera::paintEvent(QPaintEvent* event) {
    CollapsiblePanel::paintEvent(event);
    QPainter painter(this);
    // Two separator pairs: one between the pan and zoom groups, one between the zoom and
    // orientation groups.
    DrawSeparator(painter, 315, 3510, 2475, 2490);
    DrawSeparator(painter, 315, 3510, 3600, 3615);
}

} // namespace morvane
