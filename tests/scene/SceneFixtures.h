#pragma once
// Small .x files the scene tests load, written out as text so that each test shows what it reads.

#include <QTemporaryDir>

#include <fstream>
#include <string>

namespace morvane::fixtures {

// A unit quad in the z = 0 plane facing the default camera, with normals and texture coordinates, and
// one material given inline (diffuse r g b a).
inline std::string QuadMesh(const std::string& name, const std::string& material = "0.5;0.5;0.5;1.0;;",
                            const std::string& texture = "", float x = 0, float size = 1) {
    auto f = [](float v) { return std::to_string(v); };
    const std::string l = f(x - size), r = f(x + size), s = f(size), n = f(-size);
    return "Mesh " + name + " {\n 4;\n " + l + ";" + n + ";0.0;,\n " + l + ";" + s + ";0.0;,\n " + r + ";" +
           s + ";0.0;,\n " + r + ";" + n + ";0.0;;\n 1;\n 4;0,1,2,3;;\n" +
           " MeshNormals { 1; 0.0;0.0;-1.0;; 1; 4;0,0,0,0;; }\n" +
           " MeshTextureCoords { 4; 0.0;1.0;, 0.0;0.0;, 1.0;0.0;, 1.0;1.0;; }\n" +
           " MeshMaterialList { 1; 1; 0;;\n  Material { " + material + " 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;;" +
           (texture.empty() ? "" : " TextureFilename { \"" + texture + "\"; }") + " }\n }\n}\n";
}

inline const char* Header = "xof 0302txt 0032\n";

class FixtureFolder {
public:
    std::string Write(const std::string& name, const std::string& body) {
        const std::string path = folder_.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << body;
        return path;
    }
    std::string Path() const { return folder_.path().toStdString(); }

private:
    QTemporaryDir folder_;
};

} // namespace morvane::fixtures
