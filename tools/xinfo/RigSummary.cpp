/*
 * Collects a RigSummary from what the loader produced: the root frame tree, the animation receiver
 * and the parsed file. Frames and meshes are summarized recursively from the loaded objects alone.
 * The receiver holds every animation of every set in one flat list. The parsed file is therefore
 * walked to learn how many animations each set yields, and the list is cut into sets by those
 * counts, in order. When the counts do not add up to what was loaded, all loaded animations are
 * shown as one set.
 */
#include "RigSummary.h"

#include "scene/CD3DAnimation.h"
#include "scene/CD3DFrame.h"
#include "scene/CD3DMesh.h"
#include "scene/xfile/XFile.h"

#include <map>

namespace morvane::xinfo {

namespace {

// The attribute table is used when it has entries. Otherwise the per-face attribute ids are
// counted: attributes {0, 0, 1, 0} give subset 0 with 3 faces and subset 1 with 1 face, in
// ascending id order from the map. With no table and no attributes, there are no subsets.
std::vector<SubsetSummary> SummarizeSubsets(const mesh::MeshData& data) {
    std::vector<SubsetSummary> subsets;
    for (const mesh::AttributeRange& range : data.attributeTable)
        subsets.push_back({range.attributeId, range.faceCount});
    if (!subsets.empty() || data.attributes.empty())
        return subsets;
    // Faces not yet sorted into a table still say which subset they belong to.
    std::map<std::uint32_t, std::uint32_t> counts;
    for (std::uint32_t attribute : data.attributes)
        ++counts[attribute];
    for (auto [attributeId, faceCount] : counts)
        subsets.push_back({attributeId, faceCount});
    return subsets;
}

MeshSummary SummarizeMesh(const CD3DMesh& mesh) {
    MeshSummary summary;
    summary.name = mesh.ObjectName;
    // Without mesh data, hasGeometry stays false and the geometry fields keep their defaults, but
    // materials and bones are still read.
    if (mesh.mesh) {
        const mesh::MeshData& data = mesh.mesh->Data();
        summary.hasGeometry = true;
        summary.vertexCount = data.VertexCount();
        summary.faceCount = data.FaceCount();
        summary.vertexFormat = data.vertexFormat;
        summary.subsets = SummarizeSubsets(data);
    }
    const std::vector<std::string>& textureNames = mesh.GetTextureNames();
    for (std::int32_t i = 0; i < mesh.GetMaterialCount(); ++i) {
        const auto index = static_cast<std::size_t>(i);
        // A material past the end of the texture name list gets an empty texture name.
        summary.materials.push_back(
            {mesh.GetMaterial(i), index < textureNames.size() ? textureNames[index] : ""});
    }
    summary.skinned = mesh.bSkinned;
    summary.boneNames = mesh.GetBoneNames();
    return summary;
}

FrameSummary SummarizeFrame(const CD3DFrame& frame) {
    FrameSummary summary;
    summary.name = frame.ObjectName;
    summary.matrix = frame.GetMatrix();
    for (std::int32_t i = 0; i < frame.GetChildMeshCount(); ++i) {
        const std::shared_ptr<CD3DMesh> mesh = frame.GetChildMesh(i);
        // Null children are skipped, so the summary can hold fewer meshes or frames than the
        // counts report.
        if (mesh)
            summary.meshes.push_back(SummarizeMesh(*mesh));
    }
    for (std::int32_t i = 0; i < frame.GetChildFrameCount(); ++i) {
        const std::shared_ptr<CD3DFrame> child = frame.GetChildFrame(i);
        if (child)
            summary.children.push_back(SummarizeFrame(*child));
    }
    return summary;
}

AnimationSummary SummarizeAnimation(const CD3DAnimation& animation) {
    AnimationSummary summary;
    summary.name = animation.ObjectName;
    summary.frameName = animation.FrameName();
    // The target counts as found when the animation resolved to a frame.
    summary.targetFound = animation.GetFrame() != nullptr;
    summary.rotationKeys = animation.RotationKeyList().size();
    summary.scaleKeys = animation.ScaleKeyList().size();
    summary.positionKeys = animation.PositionKeyList().size();
    summary.matrixKeys = animation.MatrixKeyList().size();
    return summary;
}

// A set's name and the number of animations the loader turns it into.
struct SetShape {
    std::string name;
    std::size_t animationCount = 0;
};

// The children the loader turns into animations: inline animation objects, and references that resolve
// (to whatever they name).
std::vector<SetShape> AnimationSetShapes(const xfile::XFile& parsed) {
    std::vector<SetShape> shapes;
    for (const std::unique_ptr<xfile::XObject>& object : parsed.Objects()) {
        // Only top-level animation sets are counted.
        if (object->TemplateName() != "TID_D3DRMAnimationSet")
            continue;
        SetShape shape{std::string(object->Name()), 0};
        for (const xfile::XChild& child : object->Children()) {
            // A reference counts when it resolves to anything. An inline child counts only when it
            // is an animation, so other inline data adds nothing.
            if (child.IsReference() ? child.Resolve().HasValue()
                                    : child.Object()->TemplateName() == "TID_D3DRMAnimation")
                ++shape.animationCount;
        }
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

std::vector<AnimationSetSummary> SummarizeAnimationSets(const CD3DAnimation& receiver,
                                                        const xfile::XFile& parsed) {
    const std::vector<SetShape> shapes = AnimationSetShapes(parsed);
    // The receiver's children are the animations of all sets, one after another.
    const auto loaded = static_cast<std::size_t>(receiver.GetChildCount());
    std::size_t expected = 0;
    for (const SetShape& shape : shapes)
        expected += shape.animationCount;

    std::vector<AnimationSetSummary> sets;
    if (expected != loaded) {
        // Should the split ever disagree with the loader, show what it loaded as one set rather than guess.
        if (loaded > 0 || !receiver.ObjectName.empty())
            sets.push_back({receiver.ObjectName, {}});
        for (std::size_t i = 0; i < loaded; ++i)
            sets.back().animations.push_back(
                SummarizeAnimation(*receiver.GetChild(static_cast<std::int32_t>(i))));
        return sets;
    }
    // next walks the receiver's flat list: with set A of 2 and set B of 1, A takes children 0 and
    // 1 and B takes child 2.
    std::size_t next = 0;
    for (const SetShape& shape : shapes) {
        AnimationSetSummary set{shape.name, {}};
        for (std::size_t i = 0; i < shape.animationCount; ++i, ++next)
            set.animations.push_back(SummarizeAnimation(*receiver.GetChild(static_cast<std::int32_t>(next))));
        sets.push_back(std::move(set));
    }
    return sets;
}

} // namespace

// Frames come from the loaded tree alone; the split into animation sets uses both the receiver and
// the parsed file.
RigSummary Summarize(const std::string& fileName, const CD3DFrame& root, const CD3DAnimation& receiver,
                     const xfile::XFile& parsed) {
    RigSummary summary;
    summary.fileName = fileName;
    summary.root = SummarizeFrame(root);
    summary.animationSets = SummarizeAnimationSets(receiver, parsed);
    return summary;
}

} // namespace morvane::xinfo
