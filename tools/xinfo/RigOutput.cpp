/*
 * Renders a RigSummary either as indented text or as JSON. The text form lists the root's meshes
 * and child frames one level in. Each frame is followed by its matrix, meshes and children, two
 * spaces deeper per level, and then every animation set is listed with one line per animation. The
 * JSON form mirrors the same tree but includes the root as a full frame object, with its name and
 * matrix. Both forms pass every float through its shortest round-trip text, so a value stored as
 * 0.1f reads 0.1 in either one.
 */
#include "RigOutput.h"

#include "scene/mesh/VertexFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>

namespace morvane::xinfo {

namespace {

// Shortest text that reads back as the same float, so 0.1f prints as 0.1 rather than 0.100000001.
std::string FloatText(float value) {
    char text[32];
    // to_chars without a format gives the shortest text that parses back to the same float, and 32
    // bytes is enough for any float. result.ptr marks the end because no terminator is written.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// QJsonDocument writes doubles at full double precision; going through the float's shortest text keeps
// 0.1f from turning into 0.10000000149011612.
double FloatForJson(float value) {
    const std::string text = FloatText(value);
    double number = 0;
    // Parsing the short text as a double gives the double closest to that decimal, which Qt then
    // prints as the same short decimal.
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

// Wraps the text in double quotes, as it stands.
std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string ColorText(const ColorValue& color) {
    return FloatText(color.r) + " " + FloatText(color.g) + " " + FloatText(color.b) + " " +
           FloatText(color.a);
}

// Each row goes in brackets, with its four values separated by spaces: the identity becomes "[1 0
// 0 0] [0 1 0 0] [0 0 1 0] [0 0 0 1]".
std::string MatrixText(const Matrix4& matrix) {
    std::string text;
    for (int row = 0; row < 4; ++row) {
        text += row == 0 ? "[" : " [";
        for (int column = 0; column < 4; ++column)
            text += (column == 0 ? "" : " ") + FloatText(matrix(row, column));
        text += "]";
    }
    return text;
}

// Two spaces per level of depth.
std::string Indent(int depth) {
    return std::string(static_cast<std::size_t>(depth) * 2, ' ');
}

// Chooses the word by count: 1 gives "1 face", while 0 and 2 give "0 faces" and "2 faces".
std::string Plural(std::size_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

void AppendMeshText(std::string& out, const MeshSummary& mesh, int depth) {
    out += Indent(depth) + "mesh " + Quoted(mesh.name) + ": ";
    // A mesh whose data could not be read still gets its subsets, materials and bones listed below
    // this line.
    if (!mesh.hasGeometry)
        out += "no geometry (its data could not be read)";
    else
        out += Plural(mesh.vertexCount, "vertex", "vertices") + ", " +
               Plural(mesh.faceCount, "face", "faces") + ", vertex format " +
               mesh::VertexFormatText(mesh.vertexFormat);
    // The ", skinned" suffix, or its absence, ends the mesh line in both cases.
    out += mesh.skinned ? ", skinned\n" : "\n";
    // Subsets, materials and bones sit one level deeper than the mesh line.
    for (const SubsetSummary& subset : mesh.subsets)
        out += Indent(depth + 1) + "subset " + std::to_string(subset.attributeId) + ": " +
               Plural(subset.faceCount, "face", "faces") + "\n";
    for (std::size_t i = 0; i < mesh.materials.size(); ++i) {
        const Material8& material = mesh.materials[i].material;
        out += Indent(depth + 1) + "material " + std::to_string(i) + ": diffuse " +
               ColorText(material.Diffuse) + ", ambient " + ColorText(material.Ambient) + ", specular " +
               ColorText(material.Specular) + ", emissive " + ColorText(material.Emissive) + ", power " +
               FloatText(material.Power) + ", texture " + Quoted(mesh.materials[i].textureName) + "\n";
    }
    if (mesh.skinned) {
        out += Indent(depth + 1) + Plural(mesh.boneNames.size(), "bone", "bones") + ":";
        for (const std::string& bone : mesh.boneNames)
            out += " " + Quoted(bone);
        out += "\n";
    }
}

void AppendFrameText(std::string& out, const FrameSummary& frame, int depth) {
    out += Indent(depth) + "frame " + Quoted(frame.name) + "\n";
    // The frame's matrix and its meshes come before its child frames, each one level deeper, and
    // each child recurses with depth + 1.
    out += Indent(depth + 1) + "matrix " + MatrixText(frame.matrix) + "\n";
    for (const MeshSummary& mesh : frame.meshes)
        AppendMeshText(out, mesh, depth + 1);
    for (const FrameSummary& child : frame.children)
        AppendFrameText(out, child, depth + 1);
}

QJsonArray ColorJson(const ColorValue& color) {
    return {FloatForJson(color.r), FloatForJson(color.g), FloatForJson(color.b), FloatForJson(color.a)};
}

QString JsonText(const std::string& text) {
    return QString::fromStdString(text);
}

QJsonObject MeshJson(const MeshSummary& mesh) {
    QJsonObject object;
    object["name"] = JsonText(mesh.name);
    object["hasGeometry"] = mesh.hasGeometry;
    // Counts go in as qint64, a type QJsonValue takes directly.
    object["vertices"] = static_cast<qint64>(mesh.vertexCount);
    object["faces"] = static_cast<qint64>(mesh.faceCount);
    object["vertexFormat"] = JsonText(mesh::VertexFormatText(mesh.vertexFormat));
    QJsonArray subsets;
    for (const SubsetSummary& subset : mesh.subsets)
        subsets.append(QJsonObject{{"attributeId", static_cast<qint64>(subset.attributeId)},
                                   {"faces", static_cast<qint64>(subset.faceCount)}});
    object["subsets"] = subsets;
    QJsonArray materials;
    for (const MaterialSummary& entry : mesh.materials)
        materials.append(QJsonObject{{"diffuse", ColorJson(entry.material.Diffuse)},
                                     {"ambient", ColorJson(entry.material.Ambient)},
                                     {"specular", ColorJson(entry.material.Specular)},
                                     {"emissive", ColorJson(entry.material.Emissive)},
                                     {"power", FloatForJson(entry.material.Power)},
                                     {"texture", JsonText(entry.textureName)}});
    object["materials"] = materials;
    object["skinned"] = mesh.skinned;
    QJsonArray bones;
    for (const std::string& bone : mesh.boneNames)
        bones.append(JsonText(bone));
    object["bones"] = bones;
    return object;
}

QJsonObject FrameJson(const FrameSummary& frame) {
    QJsonObject object;
    object["name"] = JsonText(frame.name);
    QJsonArray matrix;
    // The matrix is one flat array of sixteen numbers in the order of frame.matrix.m, not split
    // into rows as in the text form.
    for (float value : frame.matrix.m)
        matrix.append(FloatForJson(value));
    object["matrix"] = matrix;
    QJsonArray meshes;
    for (const MeshSummary& mesh : frame.meshes)
        meshes.append(MeshJson(mesh));
    object["meshes"] = meshes;
    QJsonArray children;
    for (const FrameSummary& child : frame.children)
        children.append(FrameJson(child));
    object["children"] = children;
    return object;
}

QJsonObject AnimationJson(const AnimationSummary& animation) {
    return QJsonObject{
        {"name", JsonText(animation.name)},
        {"frame", JsonText(animation.frameName)},
        {"targetFound", animation.targetFound},
        {"keys", QJsonObject{{"rotation", static_cast<qint64>(animation.rotationKeys)},
                             {"scale", static_cast<qint64>(animation.scaleKeys)},
                             {"position", static_cast<qint64>(animation.positionKeys)},
                             {"matrix", static_cast<qint64>(animation.matrixKeys)}}},
    };
}

} // namespace

std::string FormatText(const RigSummary& summary) {
    std::string out = "file " + Quoted(summary.fileName) + "\n";
    // The top level is the loading frame itself: no name, no matrix of its own worth showing.
    for (const MeshSummary& mesh : summary.root.meshes)
        AppendMeshText(out, mesh, 1);
    for (const FrameSummary& child : summary.root.children)
        AppendFrameText(out, child, 1);
    // Animation sets follow the frames at column zero, with each animation one level in, for
    // example: animation "Walk" -> frame "Head" (found), keys: rotation 4, scale 0, position 4,
    // matrix 0.
    for (const AnimationSetSummary& set : summary.animationSets) {
        out += "animation set " + Quoted(set.name) + ": " +
               Plural(set.animations.size(), "animation", "animations") + "\n";
        for (const AnimationSummary& animation : set.animations)
            out += Indent(1) + "animation " + Quoted(animation.name) + " -> frame " +
                   Quoted(animation.frameName) + (animation.targetFound ? " (found)" : " (not found)") +
                   ", keys: rotation " + std::to_string(animation.rotationKeys) + ", scale " +
                   std::to_string(animation.scaleKeys) + ", position " +
                   std::to_string(animation.positionKeys) + ", matrix " +
                   std::to_string(animation.matrixKeys) + "\n";
    }
    return out;
}

// The animation sets are built first, then placed beside the file name and the root frame in one
// object. Indented gives readable output, and toStdString carries it as UTF-8.
std::string FormatJson(const RigSummary& summary) {
    QJsonArray sets;
    for (const AnimationSetSummary& set : summary.animationSets) {
        QJsonArray animations;
        for (const AnimationSummary& animation : set.animations)
            animations.append(AnimationJson(animation));
        sets.append(QJsonObject{{"name", JsonText(set.name)}, {"animations", animations}});
    }
    const QJsonObject document{
        {"file", JsonText(summary.fileName)},
        {"root", FrameJson(summary.root)},
        {"animationSets", sets},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace morvane::xinfo
