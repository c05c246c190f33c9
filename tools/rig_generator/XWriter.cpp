/*
 * Builds the text of a DirectX .x file from an XFrame and writes it to disk. XFileText emits the
 * header, the optional comment line, one Frame with its transform matrix, and then one Mesh block
 * per part. Mesh writes positions, triangles, normals, optional vertex colors and the material
 * list, in that order. Every float goes through Number, and every frame, mesh and material name
 * goes through Identifier, so a given value or name is always spelled the same way. WriteXFile
 * only puts XFileText's result on disk.
 */
#include "XWriter.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace morvane::rig {

namespace {

// Three decimals keep the files small; the finest detail of the rig is about a hundredth of a unit.
// Every float keeps its decimal point ("1.0", never "1"), as exporters write them: some readers take
// a comma right after an integer's digits as a decimal comma, which in the transform matrix's
// comma-separated list ("1,0,0,0,") would merge two numbers into one.
void Number(std::string& out, float value) {
    char buffer[32];
    // Values that %.3f would round to zero are made exactly zero first, so a tiny negative such as
    // -0.0003 prints as 0.0 rather than -0.0.
    if (std::fabs(value) < 0.0005f)
        value = 0.0f;
    std::snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(value));
    std::string text = buffer;
    // Trailing zeros are dropped, but never the one right after the point: 0.250 becomes 0.25 and
    // 1.000 becomes 1.0.
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.')
        text.pop_back();
    // Any negative zero that survives the formatting is written as plain 0.0.
    if (text == "-0.0")
        text = "0.0";
    out += text;
}

void Vector(std::string& out, Vector3 v) {
    Number(out, v.x);
    out += ';';
    Number(out, v.y);
    out += ';';
    Number(out, v.z);
    out += ';';
}

void Color(std::string& out, RgbColor c) {
    Number(out, c.r);
    out += ';';
    Number(out, c.g);
    out += ';';
    Number(out, c.b);
    out += ';';
}

// Any character other than a letter, digit or underscore becomes an underscore, and an empty name
// or one that starts with a digit gets a leading underscore: "3 mouth-open" becomes
// "_3_mouth_open". The cast to unsigned char keeps isalnum and isdigit defined for bytes above
// 127.
std::string Identifier(const std::string& name) {
    std::string id;
    for (char c : name)
        id += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : '_';
    if (id.empty() || std::isdigit(static_cast<unsigned char>(id[0])))
        id = "_" + id;
    return id;
}

// Writes the face count, then each face as the triangle "3;a,b,c;", with ",\n" between faces and
// ";\n" after the last one.
void FaceList(std::string& out, const std::vector<Face>& faces) {
    out += "  " + std::to_string(faces.size()) + ";\n";
    for (std::size_t f = 0; f < faces.size(); ++f) {
        out += "  3;" + std::to_string(faces[f][0]) + ',' + std::to_string(faces[f][1]) + ',' +
               std::to_string(faces[f][2]) + ';';
        out += f + 1 < faces.size() ? ",\n" : ";\n";
    }
}

void Mesh(std::string& out, const MeshPart& part) {
    out += " Mesh " + Identifier(part.name) + " {\n";
    out += "  " + std::to_string(part.positions.size()) + ";\n";
    for (std::size_t v = 0; v < part.positions.size(); ++v) {
        out += "  ";
        Vector(out, part.positions[v]);
        out += v + 1 < part.positions.size() ? ",\n" : ";\n";
    }
    FaceList(out, part.faces);

    // The normal list reuses the mesh's face list, so normal i belongs to position i, and
    // part.normals must be indexed the same way as part.positions. Each normal is normalized as it
    // is written.
    out += "  MeshNormals {\n";
    out += "  " + std::to_string(part.normals.size()) + ";\n";
    for (std::size_t v = 0; v < part.normals.size(); ++v) {
        out += "  ";
        Vector(out, Normalize(part.normals[v]));
        out += v + 1 < part.normals.size() ? ",\n" : ";\n";
    }
    FaceList(out, part.faces);
    out += "  }\n";

    if (!part.colors.empty()) {
        out += "  MeshVertexColors {\n";
        out += "  " + std::to_string(part.colors.size()) + ";\n";
        for (std::size_t v = 0; v < part.colors.size(); ++v) {
            // Each entry names its vertex index, then r;g;b and an alpha that is always 1.
            out += "  " + std::to_string(v) + ';';
            Color(out, part.colors[v]);
            out += "1;;";
            out += v + 1 < part.colors.size() ? ",\n" : ";\n";
        }
        out += "  }\n";
    }

    // Writes the material count, then the face count, then one material index per face; the last
    // index closes the list with ";;".
    out += "  MeshMaterialList {\n";
    out += "  " + std::to_string(part.materials.size()) + ";\n";
    out += "  " + std::to_string(part.faceMaterials.size()) + ";\n";
    for (std::size_t f = 0; f < part.faceMaterials.size(); ++f) {
        out += "  " + std::to_string(part.faceMaterials[f]);
        out += f + 1 < part.faceMaterials.size() ? ",\n" : ";;\n";
    }
    for (const Material& m : part.materials) {
        // Materials follow inline in the order the Material template expects: diffuse with alpha
        // 1, power, specular, emissive.
        out += "   Material " + Identifier(m.name) + " {\n    ";
        Color(out, m.diffuse);
        out += "1;;\n    ";
        Number(out, m.power);
        out += ";\n    ";
        Color(out, m.specular);
        out += ";\n    ";
        Color(out, m.emissive);
        out += ";\n   }\n";
    }
    out += "  }\n";
    out += " }\n";
}

} // namespace

std::string XFileText(const XFrame& frame) {
    // Header of a text .x file with 32-bit floats.
    std::string out = "xof 0302txt 0032\n";
    if (!frame.comment.empty())
        out += "// " + frame.comment + "\n";
    out += "Frame " + Identifier(frame.name) + " {\n";
    out += " FrameTransformMatrix {\n  ";
    for (int i = 0; i < 16; ++i) {
        Number(out, frame.transform.m[i]);
        // Commas separate all sixteen values, a line break follows every fourth value, and the
        // last value ends with ";;".
        out += i == 15 ? ";;\n" : (i % 4 == 3 ? ",\n  " : ",");
    }
    out += " }\n";
    for (const MeshPart& part : frame.meshes)
        Mesh(out, part);
    out += "}\n";
    return out;
}

bool WriteXFile(const std::string& path, const XFrame& frame) {
    // Binary mode keeps the "\n" line ends untranslated, and trunc replaces any existing file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    const std::string text = XFileText(frame);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The stream state after the write turns a failed write into false.
    return static_cast<bool>(file);
}

} // namespace morvane::rig
