// morvane-render: draws the avatar exactly as the view does (same rig build, same RenderScene) without
// showing a window, and writes the picture to a PNG file.
//
//   morvane-render --out FILE.png [--size WxH] [--mouth CODE] [--camera X,Y,Z] [--backdrop FILE]
//                  [--fill-light] [--media FOLDER] [--sheet]
//
// --sheet draws every mouth and pose state, each at the given size, into one labelled contact sheet.
#include "ToolArguments.h"
#include "avatar_view/AvatarState.h"
#include "avatar_view/RigTable.h"
#include "avatar_view/frmspeech.h"
#include "device/D3DInit.h"
#include "device/D3DUtil.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>

using namespace morvane;

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("morvane-render"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the Morvane avatar to a PNG file."));
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("PNG file to write."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Picture size (default 800x600)."),
                                  QStringLiteral("WxH"), QStringLiteral("800x600"));
    const QCommandLineOption mouth(QStringLiteral("mouth"), QStringLiteral("Mouth-state code (default mo)."),
                                   QStringLiteral("CODE"), QStringLiteral("mo"));
    const QCommandLineOption camera(QStringLiteral("camera"),
                                    QStringLiteral("Eye position (default 0,0,-14)."),
                                    QStringLiteral("X,Y,Z"), QStringLiteral("0,0,-14"));
    const QCommandLineOption backdrop(QStringLiteral("backdrop"), QStringLiteral("Backdrop mesh file."),
                                      QStringLiteral("FILE"), QStringLiteral("vsp_bg.x"));
    const QCommandLineOption fillLight(QStringLiteral("fill-light"),
                                       QStringLiteral("Switch the second light on."));
    const QCommandLineOption sheet(QStringLiteral("sheet"),
                                   QStringLiteral("Draw all mouth and pose states into one contact sheet."));
    const QCommandLineOption media(QStringLiteral("media"), QStringLiteral("Folder of the rig files."),
                                   QStringLiteral("FOLDER"));
    parser.addOptions({out, size, mouth, camera, backdrop, fillLight, media, sheet});
    parser.process(application);

    // Every argument, drawing or saving failure returns 2. Only a failed CreateView returns 1, and
    // it prints no message.
    auto fail = [](const QString& message) {
        std::fprintf(stderr, "morvane-render: %s\n", qPrintable(message));
        return 2;
    };
    if (!parser.isSet(out))
        return fail(QStringLiteral("--out FILE.png is required"));
    // Each side may go up to 8192 here, wider than the export tool allows.
    const std::optional<QSize> pictureSize = tools::ParsePictureSize(parser.value(size), QSize(8192, 8192));
    if (!pictureSize)
        return fail(QStringLiteral("--size must be WxH, each 16 to 8192"));
    const std::optional<std::array<float, 3>> eye = tools::ParsePoint(parser.value(camera));
    if (!eye)
        return fail(QStringLiteral("--camera must be X,Y,Z"));
    const int width = pictureSize->width(), height = pictureSize->height();

    // This global is assigned before the view exists and before CreateView runs.
    BackdropFile = parser.value(backdrop).toStdString();
    frmspeech view;
    // Lets the widget be created and sized without ever appearing on screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(width, height);
    if (parser.isSet(media)) {
        // The view looks in the current folder first, as the program does.
        QDir::setCurrent(parser.value(media));
    }
    // Exits with status 1 and no message of its own.
    if (!view.CreateView())
        return 1;
    // The camera globals are set after the view is created and before zoom_in.
    CameraX = (*eye)[0], CameraY = (*eye)[1], CameraZ = (*eye)[2];
    view.zoom_in();
    // Called once, and only when --fill-light is given.
    if (parser.isSet(fillLight))
        ToggleFillLight();
    // The mouth chosen now is enabled by the first draw and shown by the second.
    auto draw = [&](const std::string& code) {
        CurrentMouth = code;
        view.RenderScene();
        view.RenderScene();
        // Without Device3D this returns a null image, which is later reported as "nothing was
        // drawn".
        return Device3D ? Device3D->ReadBackBuffer() : QImage();
    };
    QImage picture;
    if (parser.isSet(sheet)) {
        constexpr int columns = 7, labelHeight = 28;
        // Rounds up so a partial last row still gets space. For example, 15 states give (15 + 6) /
        // 7 = 3 rows.
        const int rows = (MouthFrameCount + columns - 1) / columns;
        // Each cell is one picture plus a label strip. At the default 800x600, the sheet is 5600
        // pixels wide and 628 pixels tall per row.
        picture = QImage(columns * width, rows * (height + labelHeight), QImage::Format_RGB32);
        picture.fill(QColor(32, 34, 40));
        QPainter painter(&picture);
        QFont font(QStringLiteral("Carlito"));
        // The label text fills two thirds of the strip: 28 * 2 / 3 = 18 pixels.
        font.setPixelSize(labelHeight * 2 / 3);
        painter.setFont(font);
        painter.setPen(QColor(230, 232, 236));
        for (int i = 0; i < MouthFrameCount; ++i) {
            const std::string code(MouthFrameTable[i].code);
            const QImage cell = draw(code);
            // State i goes to column i % 7 and row i / 7. For example, i = 9 at 800x600 lands at
            // (1600, 628).
            const QPoint at((i % columns) * width, (i / columns) * (height + labelHeight));
            painter.drawImage(at, cell);
            // The label is centred in the strip just under the cell and shows the state's code and
            // its file.
            painter.drawText(QRect(at + QPoint(0, height), QSize(width, labelHeight)), Qt::AlignCenter,
                             QString::fromStdString(code + "  " + std::string(MouthFrameTable[i].file)));
        }
    } else {
        // The --mouth code is passed on as given, without checking it against the table.
        picture = draw(parser.value(mouth).toStdString());
    }
    // A null image means nothing could be read back. For a sheet, the canvas is never null even if
    // cells were empty.
    if (picture.isNull())
        return fail(QStringLiteral("nothing was drawn"));
    // A file that cannot be written is reported with its name and status 2.
    if (!picture.save(parser.value(out), "PNG"))
        return fail(QStringLiteral("cannot write ") + parser.value(out));
    return 0;
}
