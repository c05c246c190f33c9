#include "support/TestRig.h"

#include "avatar_view/RigTable.h"

#include <QDir>

#include <fstream>

namespace morvane {

namespace {

// A flat square facing the camera, centred at (x, y, z) in rig coordinates, in one colour.
std::string Square(const std::string& name, float x, float y, float z, float half, float r, float g,
                   float b) {
    auto f = [](float v) { return std::to_string(v); };
    const std::string l = f(x - half), rt = f(x + half), bo = f(y - half), t = f(y + half), d = f(z);
    return "xof 0302txt 0032\nMesh " + name + " {\n 4;\n " + l + ";" + bo + ";" + d + ";,\n " + l + ";" + t +
           ";" + d + ";,\n " + rt + ";" + t + ";" + d + ";,\n " + rt + ";" + bo + ";" + d +
           ";;\n 1;\n 4;0,1,2,3;;\n" +
           " MeshNormals { 1; 0.0;0.0;-1.0;; 1; 4;0,0,0,0;; }\n MeshTextureCoords { 4; 0;1;, 0;0;, 1;0;, "
           "1;1;; }\n" +
           " MeshMaterialList { 1; 1; 0;; Material { " + f(r) + ";" + f(g) + ";" + f(b) +
           ";1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n}\n";
}

} // namespace

// Head: a grey square at the screen centre; backdrop: a big dark square behind; mouth i: a small square
// below the centre in a colour of its own.
void WriteRig(const QString& folder, const std::set<std::string>& skip) {
    auto write = [&](std::string_view file, const std::string& text) {
        if (skip.count(std::string(file)) == 0)
            std::ofstream(
                QDir(folder).filePath(QString::fromUtf8(file.data(), int(file.size()))).toStdString())
                << text;
    };
    write(HeadFile, Square("Head", 2, 8, 0, 3, 0.4f, 0.4f, 0.4f));
    write(DefaultBackdropFile, Square("Backdrop", 1, 4, 10, 8, 0.1f, 0.1f, 0.3f));
    write(SecondBackdropFile, Square("Backdrop2", 1, 4, 10, 8, 0.3f, 0.1f, 0.1f));
    for (int i = 0; i < MouthFrameCount; ++i) {
        const float r = float((i * 37) % 11) / 10, g = float((i * 53) % 7) / 6, b = float((i * 11) % 5) / 4;
        write(MouthFrameTable[i].file,
              Square("Mouth" + std::to_string(i), 2, 7, -0.5f, 1, r * 0.6f, g * 0.6f, b * 0.6f));
    }
}

} // namespace morvane
