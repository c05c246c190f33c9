#pragma once
// What morvane-xinfo reports about a loaded .x file, gathered into plain records so that the text and
// the JSON output are made from the very same facts.

#include "device/D3DMath.h"
#include "device/D3DTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvane {
class CD3DAnimation;
class CD3DFrame;
namespace xfile {
class XFile;
}
} // namespace morvane

namespace morvane::xinfo {

struct SubsetSummary {
    std::uint32_t attributeId = 0;
    std::uint32_t faceCount = 0;
};

struct MaterialSummary {
    Material8 material;
    std::string textureName;
};

struct MeshSummary {
    std::string name;
    bool hasGeometry = false; // false when the mesh data could not be read (the loader keeps the mesh)
    std::uint32_t vertexCount = 0;
    std::uint32_t faceCount = 0;
    std::uint32_t vertexFormat = 0;
    std::vector<SubsetSummary> subsets;
    std::vector<MaterialSummary> materials;
    bool skinned = false;
    std::vector<std::string> boneNames;
};

struct FrameSummary {
    std::string name;
    Matrix4 matrix;
    std::vector<MeshSummary> meshes;
    std::vector<FrameSummary> children;
};

struct AnimationSummary {
    std::string name;
    std::string frameName;
    bool targetFound = false;
    std::size_t rotationKeys = 0;
    std::size_t scaleKeys = 0;
    std::size_t positionKeys = 0;
    std::size_t matrixKeys = 0;
};

struct AnimationSetSummary {
    std::string name;
    std::vector<AnimationSummary> animations;
};

struct RigSummary {
    std::string fileName;
    FrameSummary root; // the file's top level: unnamed, identity matrix
    std::vector<AnimationSetSummary> animationSets;
};

// parsed is the same file as read by the reader: the loader pours every animation set into the one
// receiver, so the sets' names and sizes are taken from the file to split the receiver's children again.
RigSummary Summarize(const std::string& fileName, const CD3DFrame& root, const CD3DAnimation& receiver,
                     const xfile::XFile& parsed);

} // namespace morvane::xinfo
