/*
 * Builds every model file of the avatar and writes them to disk. BuildRig assembles a list of
 * RigFile entries: the head, one mouth per viseme id 0 .. 21, two blinks, happy, sad, two glances,
 * then two backdrops. Each avatar frame goes through Placed, which scales its meshes by HeadScale
 * and then moves them by ViewOffset; the backdrop frames are filled directly, so they are neither
 * scaled nor moved. Before the list is returned, every part in every file has its faces grouped by
 * material. WriteRig then writes the entries in list order.
 */
#include "Rig.h"

#include "Backdrops.h"
#include "Head.h"
#include "Mouth.h"

#include <filesystem>

namespace morvane::rig {

namespace {

// The head is modelled a little small; this brings it to about three fifths of the view's height.
constexpr float HeadScale = 1.12f;

// The scale comes before the translation, so ViewOffset is added unscaled. For example, a point at
// (0, 1, 0) ends at (0, 1.12, 0) + ViewOffset. The meshes are taken by value, so a caller's vector
// such as the shared neutral mouth is scaled afresh for each file rather than cumulatively.
XFrame Placed(const std::string& name, const std::string& comment, std::vector<MeshPart> meshes) {
    XFrame frame;
    frame.name = name;
    frame.comment = comment;
    for (MeshPart& m : meshes) {
        for (Vector3& p : m.positions)
            p = p * HeadScale;
        m.Translate(ViewOffset);
    }
    frame.meshes = std::move(meshes);
    return frame;
}

const Vector3 Ahead{0, 0, -1};

std::vector<MeshPart> Eyes() {
    return {BuildEyeball(Landmarks::EyeViewerRight, Ahead, 0, "EyeballA"),
            BuildEyeball(Landmarks::EyeViewerLeft, Ahead, 0, "EyeballB"), BuildEyePatch(true, {}, "LidsA"),
            BuildEyePatch(false, {}, "LidsB")};
}

// Appends b after a's parts and returns the joined list, keeping the order a then b.
std::vector<MeshPart> With(std::vector<MeshPart> a, const std::vector<MeshPart>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

std::vector<RigFile> BuildRig() {
    std::vector<RigFile> files;
    std::vector<MeshPart> head = {BuildSkin(), BuildHair(), BuildEars(), BuildBody(),
                                  BuildBrows({}, "Brows")};
    head = With(head, Eyes());
    // The head file holds skin, hair, ears, body, brows and both eyes; the other avatar files
    // carry only the parts that differ from it.
    files.push_back({"vsp_fmain.x", Placed("Head", "Morvane avatar: the head, always shown.", head)});
    for (int id = 0; id <= 21; ++id)
        files.push_back({"vsp_f" + std::to_string(id) + ".x",
                         Placed("Mouth" + std::to_string(id),
                                "Morvane avatar: mouth for viseme " + std::to_string(id) + ".",
                                BuildMouth(VisemeShape(id)))});
    // Built once and shared by the blink and glance files; each of those files gets its own placed
    // copy.
    const std::vector<MeshPart> neutral = BuildMouth(VisemeShape(0));
    // Blinks: the character's own right eye is on the viewer's left.
    LidShape closed;
    // An opening of 0 shuts the lid, and the small lift lays it just off the eye.
    closed.opening = 0;
    closed.lift = 0.012f;
    files.push_back({"vsp_f_br.x", Placed("BlinkRight", "Morvane avatar: right eye closed.",
                                          With({BuildEyePatch(false, closed, "ClosedLid")}, neutral))});
    files.push_back({"vsp_f_bl.x", Placed("BlinkLeft", "Morvane avatar: left eye closed.",
                                          With({BuildEyePatch(true, closed, "ClosedLid")}, neutral))});
    const float cover = 0.045f;
    BrowShape raised;
    // Both the brow cover and the raised brows' lift use cover, so changing that one value moves
    // the two together.
    raised.raise = 0.2f, raised.innerRaise = 0.04f, raised.lift = cover;
    files.push_back(
        {"vsp_f_hp.x", Placed("Happy", "Morvane avatar: happy, brows raised and smiling.",
                              With({BuildBrowCover(cover, "BrowCover"), BuildBrows(raised, "RaisedBrows")},
                                   BuildMouth(SmileShape())))});
    BrowShape sad;
    sad.raise = -0.08f, sad.innerRaise = 0.2f, sad.lift = cover;
    files.push_back(
        {"vsp_f_sd.x", Placed("Sad", "Morvane avatar: sad, brows drawn down, a slight frown.",
                              With({BuildBrowCover(cover, "BrowCover"), BuildBrows(sad, "SadBrows")},
                                   BuildMouth(FrownShape())))});
    // Glances, from the character's point of view: its left is the viewer's right (+x).
    const Vector3 towardLeft = Normalize(Vector3{0.42f, 0.02f, -1});
    const Vector3 towardRight = Normalize(Vector3{-0.42f, 0.02f, -1});
    const float grow = 0.014f;
    files.push_back(
        {"vsp_f_l.x", Placed("GlanceLeft", "Morvane avatar: eyes glancing to the character's left.",
                             With({BuildEyeball(Landmarks::EyeViewerRight, towardLeft, grow, "EyeballA"),
                                   BuildEyeball(Landmarks::EyeViewerLeft, towardLeft, grow, "EyeballB")},
                                  neutral))});
    files.push_back(
        {"vsp_f_r.x", Placed("GlanceRight", "Morvane avatar: eyes glancing to the character's right.",
                             With({BuildEyeball(Landmarks::EyeViewerRight, towardRight, grow, "EyeballA"),
                                   BuildEyeball(Landmarks::EyeViewerLeft, towardRight, grow, "EyeballB")},
                                  neutral))});
    XFrame studio;
    studio.name = "StudioBackdrop";
    studio.comment = "Morvane avatar backdrop: a studio panel with a soft light behind the head (half size).";
    studio.meshes = {BuildStudioBackdrop()};
    files.push_back({"vsp_bg.x", studio});
    XFrame stage;
    stage.name = "StageBackdrop";
    stage.comment = "Morvane avatar backdrop: a stage with curtains (half size).";
    stage.meshes = BuildStageBackdrop();
    files.push_back({"mv_bg1.x", stage});
    // Runs last so that the backdrop parts, which skipped Placed, are grouped as well.
    for (RigFile& file : files)
        for (MeshPart& part : file.frame.meshes)
            part.GroupFacesByMaterial();
    return files;
}

// Returns the number of files written, or -1 with error set. The whole rig is rebuilt on each
// call, and writing stops at the first failure, leaving any files already written in place.
int WriteRig(const std::string& folder, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder + ": " + ec.message();
        return -1;
    }
    int written = 0;
    for (const RigFile& file : BuildRig()) {
        const std::string path = (std::filesystem::path(folder) / file.fileName).string();
        if (!WriteXFile(path, file.frame)) {
            error = "cannot write " + path;
            return -1;
        }
        ++written;
    }
    return written;
}

} // namespace morvane::rig
