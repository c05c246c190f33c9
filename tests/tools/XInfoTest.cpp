// morvane-xinfo is run as a user would run it, and its text and JSON reports are checked against what
// the fixtures hold.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;

// Both paths are joined at compile time from directories the build defines.
const std::string ToolPath = MORVANE_BINARY_DIR "/bin/morvane-xinfo";
const std::string RigPath = MORVANE_TEST_DATA_DIR "/tools/rig.x";

// exitCode stays -1 unless the child is waited for and exits normally, so a crash or a failed fork
// shows as -1.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Rewinds first because the child's writes moved the file position the parent shares; the loop
// stops when fread returns zero, at end of file or on error.
std::string ReadAll(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[4096];
    while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, file))
        text.append(buffer, count);
    return text;
}

// Runs the tool with its output caught in files rather than pipes, so a long report cannot stall it.
ToolRun RunTool(std::vector<std::string> arguments) {
    // When either file cannot be made, the default run with exit code -1 and empty texts is
    // returned.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (!out || !err)
        return {};
    // Flushes every output stream before forking, so text still buffered in this process is not
    // written a second time from the child's copy of the buffer.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // In the child only, standard output and error now point at the two temporary files.
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        // argv[0] is the tool's path; the arguments vector is a copy taken by value, so data()
        // gives the writable char pointers execv wants.
        std::vector<char*> argv{const_cast<char*>(ToolPath.c_str())};
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // execv returns only when it fails; _exit(127) then ends the child without flushing the
        // stdio buffers it copied, and the test sees exit code 127.
        execv(ToolPath.c_str(), argv.data());
        _exit(127);
    }
    ToolRun run;
    int status = 0;
    // A failed fork (child below zero) skips the wait and leaves exitCode at -1, while the files
    // are still read, then empty.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    std::fclose(out);
    std::fclose(err);
    return run;
}

// A parse error or a non-object document fails the test through EXPECT but still returns an
// object, empty in those cases, so later checks fail instead of stopping the run.
QJsonObject ParseJson(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(document.isObject());
    return document.object();
}

// A value that is not an array gives an empty vector, and entries that are not numbers become 0.
std::vector<double> Numbers(const QJsonValue& value) {
    std::vector<double> numbers;
    for (const QJsonValue& entry : value.toArray())
        numbers.push_back(entry.toDouble());
    return numbers;
}

TEST(XInfoTest, TextReportShowsFramesMeshMaterialsAndAnimations) {
    const ToolRun run = RunTool({RigPath});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string& out = run.out;
    // The report names the file exactly as it was passed on the command line.
    EXPECT_THAT(out, HasSubstr("file \"" + RigPath + "\"\n"));
    // Each deeper level adds two spaces of indent, and a frame's matrix is printed as four
    // bracketed rows.
    EXPECT_THAT(out, HasSubstr("\n  frame \"Body\"\n    matrix [1 0 0 0] [0 1 0 0] [0 0 1 0] [0 2.5 0 1]\n"));
    // The quad is cut into two triangles. The file has no texture coordinates and its normals are
    // computed, so the format is position and normal only.
    EXPECT_THAT(out, HasSubstr("\n    mesh \"Panel\": 6 vertices, 4 faces, vertex format 0x12\n"));
    // The two subsets of two faces each add up to the mesh's 4 faces.
    EXPECT_THAT(out, HasSubstr("\n      subset 0: 2 faces\n      subset 1: 2 faces\n"));
    // Ambient is loaded as the diffuse colour; specular and emissive keep the alpha the loader gives them.
    EXPECT_THAT(
        out,
        HasSubstr("\n      material 0: diffuse 1 0.5 0.25 1, ambient 1 0.5 0.25 1, specular 0.5 0.5 0.5 "));
    EXPECT_THAT(out, HasSubstr(", power 12.5, texture \"skin.png\"\n"));
    EXPECT_THAT(out, HasSubstr("\n      material 1: diffuse 0 0 1 0.5, ambient 0 0 1 0.5, "));
    EXPECT_THAT(out, HasSubstr(", power 0, texture \"\"\n"));
    EXPECT_THAT(out,
                HasSubstr("\n    frame \"Head\"\n      matrix [2 0 0 0] [0 2 0 0] [0 0 2 0] [0 1 0 1]\n"));
    EXPECT_THAT(out, HasSubstr("\n  frame \"Lamp\"\n"));
    // Each animation names its target frame and says whether it was found, then counts its keys by
    // kind.
    EXPECT_THAT(
        out, HasSubstr("\nanimation set \"Nod\": 2 animations\n"
                       "  animation \"BodyMove\" -> frame \"Body\" (found), keys: rotation 2, scale 0, "
                       "position 3, matrix 0\n"
                       "  animation \"LampMove\" -> frame \"Lamp\" (not found), keys: rotation 0, scale 0, "
                       "position 0, matrix 1\n"));
    // Nothing in this rig is skinned, so the word must not appear at all.
    EXPECT_THAT(out, ::testing::Not(HasSubstr("skinned")));
}

TEST(XInfoTest, JsonReportHoldsTheSameNumbers) {
    const ToolRun run = RunTool({RigPath, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonObject report = ParseJson(run.out);
    EXPECT_EQ(report["file"].toString().toStdString(), RigPath);

    const QJsonObject root = report["root"].toObject();
    // The root carries no mesh itself; Body and Lamp are its only children, in that order.
    EXPECT_EQ(root["meshes"].toArray().size(), 0);
    const QJsonArray topFrames = root["children"].toArray();
    ASSERT_EQ(topFrames.size(), 2);
    const QJsonObject body = topFrames[0].toObject();
    EXPECT_EQ(body["name"].toString().toStdString(), "Body");
    // The sixteen numbers are the text report's four rows laid end to end.
    EXPECT_EQ(Numbers(body["matrix"]),
              (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2.5, 0, 1}));
    ASSERT_EQ(body["children"].toArray().size(), 1);
    EXPECT_EQ(body["children"][0]["name"].toString().toStdString(), "Head");
    EXPECT_EQ(topFrames[1]["name"].toString().toStdString(), "Lamp");

    ASSERT_EQ(body["meshes"].toArray().size(), 1);
    const QJsonObject panel = body["meshes"][0].toObject();
    EXPECT_EQ(panel["name"].toString().toStdString(), "Panel");
    EXPECT_EQ(panel["vertices"].toInt(), 6);
    EXPECT_EQ(panel["faces"].toInt(), 4);
    EXPECT_EQ(panel["vertexFormat"].toString().toStdString(), "0x12");
    EXPECT_FALSE(panel["skinned"].toBool());
    const QJsonArray subsets = panel["subsets"].toArray();
    ASSERT_EQ(subsets.size(), 2);
    EXPECT_EQ(subsets[0]["faces"].toInt(), 2);
    EXPECT_EQ(subsets[1]["attributeId"].toInt(), 1);
    EXPECT_EQ(subsets[1]["faces"].toInt(), 2);
    const QJsonArray materials = panel["materials"].toArray();
    ASSERT_EQ(materials.size(), 2);
    EXPECT_EQ(Numbers(materials[0]["diffuse"]), (std::vector<double>{1, 0.5, 0.25, 1}));
    EXPECT_EQ(Numbers(materials[0]["ambient"]), (std::vector<double>{1, 0.5, 0.25, 1}));
    // Exact equality holds because the float is written as its shortest text, which reads back as
    // the double 0.1.
    EXPECT_EQ(Numbers(materials[0]["emissive"])[2], 0.1); // printed as the float's shortest text
    EXPECT_EQ(materials[0]["power"].toDouble(), 12.5);
    EXPECT_EQ(materials[0]["texture"].toString().toStdString(), "skin.png");
    EXPECT_EQ(Numbers(materials[1]["diffuse"]), (std::vector<double>{0, 0, 1, 0.5}));
    EXPECT_EQ(materials[1]["texture"].toString().toStdString(), "");

    const QJsonArray sets = report["animationSets"].toArray();
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets[0]["name"].toString().toStdString(), "Nod");
    const QJsonArray animations = sets[0]["animations"].toArray();
    ASSERT_EQ(animations.size(), 2);
    EXPECT_EQ(animations[0]["frame"].toString().toStdString(), "Body");
    // targetFound is the JSON form of the text report's found or not found.
    EXPECT_TRUE(animations[0]["targetFound"].toBool());
    EXPECT_EQ(animations[0]["keys"]["rotation"].toInt(), 2);
    EXPECT_EQ(animations[0]["keys"]["position"].toInt(), 3);
    EXPECT_EQ(animations[0]["keys"]["scale"].toInt(), 0);
    EXPECT_EQ(animations[1]["frame"].toString().toStdString(), "Lamp");
    EXPECT_FALSE(animations[1]["targetFound"].toBool());
    EXPECT_EQ(animations[1]["keys"]["matrix"].toInt(), 1);
}

TEST(XInfoTest, SkinnedMeshListsItsBones) {
    const ToolRun run = RunTool({MORVANE_TEST_DATA_DIR "/mesh/skinned.x", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonObject report = ParseJson(run.out);
    // Here the mesh sits on the root frame itself rather than on a child frame.
    const QJsonArray meshes = report["root"]["meshes"].toArray();
    ASSERT_EQ(meshes.size(), 1);
    EXPECT_TRUE(meshes[0]["skinned"].toBool());
    QStringList bones;
    for (const QJsonValue& bone : meshes[0]["bones"].toArray())
        bones.append(bone.toString());
    EXPECT_EQ(bones, (QStringList{"Hip", "Knee", "Ankle"}));
}

TEST(XInfoTest, BrokenFileFailsWithTheReadersMessage) {
    const std::string broken = MORVANE_TEST_DATA_DIR "/tools/broken.x";
    // The empty form stands for the text report: *form is false for it, so no flag is added.
    for (const char* form : {"", "--json"}) {
        std::vector<std::string> arguments{broken};
        if (*form)
            arguments.push_back(form);
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, 1) << form;
        EXPECT_EQ(run.out, "") << form;
        // Either form exits with 1, prints nothing on stdout and puts the reader's message, path
        // first and then the line, on stderr.
        EXPECT_THAT(run.err, HasSubstr(broken + ": line ")) << form;
    }
    // A missing file fails with the same exit code, and the message names it.
    const ToolRun missing = RunTool({MORVANE_TEST_DATA_DIR "/tools/no-such-file.x"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.err, HasSubstr("no-such-file.x"));
}

// Files in the manner of common exporters load through the tool as through the program: the standard
// templates in any letter case, texture paths with '/'.
TEST(XInfoTest, ExporterStyleFilesLoad) {
    // Each pair is a fixture under xfile/exporters and a piece of text its report must hold.
    const std::pair<const char*, const char*> cases[] = {
        {"milkshape.x", "texture \"textures/floor.bmp\""},
        {"max-panda.x", "texture \"C:/Projects/Crate/maps/crate.tga\""},
        {"blender.x", "texture \"textures/Plane.001_skin.png\""},
        {"truespace.x", "texture \"D:/tS/textures/cone.jpg\""},
    };
    for (const auto& [file, texture] : cases) {
        const ToolRun run = RunTool({MORVANE_TEST_DATA_DIR "/xfile/exporters/" + std::string(file)});
        // ASSERT ends the whole test at the first file that fails to load, naming it along with
        // the tool's stderr.
        ASSERT_EQ(run.exitCode, 0) << file << ": " << run.err;
        EXPECT_EQ(run.err, "") << file;
        EXPECT_THAT(run.out, HasSubstr(texture)) << file;
    }
}

TEST(XInfoTest, WithoutAFileItPrintsUsage) {
    const ToolRun run = RunTool({});
    // Usage errors exit with 2, unlike the 1 of a file that cannot be read.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.err, HasSubstr("usage: morvane-xinfo"));
}

} // namespace
