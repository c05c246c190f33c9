#pragma once
// The main window. For now it holds the avatar view's device window and shows an empty scene.

#include <QMainWindow>

namespace morvane {

class DeviceWindow;

class MDIForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit MDIForm1(QWidget* parent = nullptr);
    ~MDIForm1() override;

    // Creates the 3D device on the view and draws the first frame; false when the program must end.
    bool StartDevice();
    void DrawFrame();

private:
    DeviceWindow* view_ = nullptr; // owned by its container widget
};

} // namespace morvane
