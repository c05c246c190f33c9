// Filling frames, meshes and animations from .x files.
//
// Error handling follows two modes. When the file opened under its own name, a failing step is skipped
// and the walk goes on with the next top-level object (a frame that failed stays attached with what it
// had read; a top-level mesh that failed is still appended). When it opened only under the media
// folder's name, the first failure ends the walk and the load reports failure. Inside a frame any
// failure ends the reading of the enclosing top-level frame.
#include "device/TextureCache.h"
#include "scene/CD3DAnimation.h"
#include "scene/CD3DFrame.h"
#include "scene/CD3DMesh.h"
#include "scene/XFilePrefetch.h"
#include "scene/xfile/XFileReader.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace morvane {

namespace {

// Type names compared with each data object's GetType(); objects of any other type are skipped by
// every loop below.
constexpr std::string_view FrameTemplate = "TID_D3DRMFrame";
constexpr std::string_view MeshTemplate = "TID_D3DRMMesh";
constexpr std::string_view FrameTransformTemplate = "TID_D3DRMFrameTransformMatrix";
constexpr std::string_view AnimationSetTemplate = "TID_D3DRMAnimationSet";
constexpr std::string_view AnimationTemplate = "TID_D3DRMAnimation";
constexpr std::string_view AnimationKeyTemplate = "TID_D3DRMAnimationKey";

constexpr std::size_t MatrixBytes = 64;
// The key object starts with two 32-bit values, the key type and the key count; the records follow
// them.
constexpr std::size_t KeyHeaderBytes = 8;

// True only when the reader copies the full MatrixBytes from the given offset into the matrix's
// storage.
bool ReadMatrix(const xfile::XFileDataObject& object, std::size_t offset, Matrix4& matrix) {
    return static_cast<bool>(object.GetDataFromOffset({}, offset, MatrixBytes, matrix.m.data()));
}

// Keeps the first fault of a load for the caller; later ones are mostly its consequences.
void Note(std::string* error, const std::string& message) {
    // A null pointer means the caller wants no message; an already filled one keeps its earlier,
    // first fault.
    if (error && error->empty())
        *error = message;
}

// "FILE: PLACE: what" for a fault found by the loader rather than the reader.
std::string Describe(const xfile::XFileDataObject& object, const xfile::XPlace& place,
                     std::string_view what) {
    return std::string(object.File()->FileName()) + ": " + place.Describe() + ": " + std::string(what);
}

} // namespace

// The error is cleared first so that Note keeps this load's first fault and not one left from an
// earlier call.
bool CD3DFrame::InitFromFile(Direct3DDevice* device, const std::string& file,
                             const std::shared_ptr<CD3DFrame>& parent,
                             const std::shared_ptr<CD3DAnimation>& animationParent, XFilePrefetch* prefetch,
                             std::string* error) {
    if (error)
        error->clear();
    // Whatever a file drives the loader into (memory above all) fails this load, not the program.
    try {
        std::optional<OpenedXFile> opened;
        // Take gives nothing for a file outside the prefetch set, or for one already taken, so
        // such a file is opened here on this thread; a worker's exception is rethrown by Take and
        // caught below.
        if (prefetch)
            opened = prefetch->Take(file);
        if (!opened)
            opened = OpenXFileForFrame(file, MediaPath);
        auto& enumeration = opened->enumeration;
        if (!enumeration) {
            Note(error, enumeration.Error().message);
            return false;
        }
        // Picks the error mode from how the file was opened: lenient under its own name, strict
        // under the media folder's.
        const bool firstAttempt = opened->underOwnName;
        const auto self = shared_from_this();
        while (auto object = enumeration->GetNextDataObject()) {
            const std::string_view type = object->GetType();
            bool ok = true;
            if (type == FrameTemplate) {
                // The new frame attaches itself to this frame before it reads anything, so even
                // when it fails it stays in the tree with what it read.
                ok = std::make_shared<CD3DFrame>()->LoadFrameData(device, *object, self, error);
            } else if (type == MeshTemplate) {
                auto mesh = std::make_shared<CD3DMesh>();
                std::string meshError;
                // Mesh errors go to a local string so that Note can decide whether this is the
                // load's first fault.
                ok = mesh->InitFromXOF(device, *object, &meshError);
                if (!ok)
                    Note(error, meshError);
                if (ok || firstAttempt)
                    AddMesh(std::move(mesh));
            } else if (type == AnimationSetTemplate && animationParent) {
                // Animation sets are read only when an animation parent is given; their result is
                // not checked. This frame is the tree in which their frame references are looked
                // up.
                animationParent->LoadAnimationSet(device, *object, self);
            }
            // In strict mode the walk stops at the first failure, but the children already
            // attached stay attached.
            if (!ok && !firstAttempt)
                return false;
        }
        // Reading stopped at a fault: what came before it stays, but the file did not load.
        if (const auto& failure = enumeration->Failure()) {
            Note(error, failure->message);
            return false;
        }
        // This frame joins its parent only after a full success; after a failure it stays
        // detached, yet keeps whatever it loaded.
        if (parent)
            parent->AddChild(self);
        return true;
    } catch (const std::bad_alloc&) {
        Note(error, file + ": out of memory while loading");
    } catch (const std::exception& failure) {
        Note(error, file + ": " + failure.what());
    }
    return false;
}

// Attaches to the parent first, then reads the children in file order. The first failing child
// ends this frame and every enclosing frame, since each returns false up the chain.
bool CD3DFrame::LoadFrameData(Direct3DDevice* device, xfile::XFileDataObject& object,
                              const std::shared_ptr<CD3DFrame>& parent, std::string* error) {
    const auto self = shared_from_this();
    if (parent)
        parent->AddChild(self);
    ObjectName = std::string(object.GetName());
    while (auto child = object.GetNextObject()) {
        auto data = child->AsDataObject();
        // A child that is not a data object is a reference; inside a frame this is a hard error,
        // not a skip.
        if (!data) {
            const xfile::XReference& reference = *child->Child().Reference();
            Note(error,
                 Describe(object, reference.place,
                          "frame '" + ObjectName + "' holds a reference where its children must be inline"));
            return false;
        }
        const std::string_view type = data->GetType();
        if (type == FrameTemplate) {
            if (!std::make_shared<CD3DFrame>()->LoadFrameData(device, *data, self, error))
                return false;
        } else if (type == MeshTemplate) {
            auto mesh = std::make_shared<CD3DMesh>();
            std::string meshError;
            if (!mesh->InitFromXOF(device, *data, &meshError)) {
                Note(error, meshError);
                return false;
            }
            AddMesh(std::move(mesh));
        } else if (type == FrameTransformTemplate) {
            Matrix4 matrix;
            if (!ReadMatrix(*data, 0, matrix)) {
                Note(error, Describe(*data, data->Object().place,
                                     "transform matrix of " + std::to_string(data->GetDataSize()) +
                                         " bytes, not 64"));
                return false;
            }
            local_ = matrix;
        }
    }
    return true;
}

// A referenced child is resolved and taken without checking its type, while an inline child must
// be an Animation. Unresolvable references and other inline objects are skipped without a report.
void CD3DAnimation::LoadAnimationSet(Direct3DDevice* device, xfile::XFileDataObject& set,
                                     const std::shared_ptr<CD3DFrame>& frame) {
    ObjectName = std::string(set.GetName());
    while (auto child = set.GetNextObject()) {
        std::optional<xfile::XFileDataObject> animation;
        if (child->IsReference()) {
            auto resolved = child->Resolve();
            if (!resolved)
                continue;
            animation = std::move(*resolved);
        } else {
            animation = child->AsDataObject();
            if (!animation || animation->GetType() != AnimationTemplate)
                continue;
        }
        auto added = std::make_shared<CD3DAnimation>();
        // The animation is attached before it is loaded, so it stays a child even when it finds no
        // keys or target.
        AddChild(added);
        added->LoadAnimation(device, *animation, frame);
    }
}

// Frame references choose the target frame, and each key object fills one key list. Inline frames
// are loaded as children of `frame`, not of the animation, and their failures are not reported.
void CD3DAnimation::LoadAnimation(Direct3DDevice* device, xfile::XFileDataObject& animation,
                                  const std::shared_ptr<CD3DFrame>& frame) {
    ObjectName = std::string(animation.GetName());
    while (auto child = animation.GetNextObject()) {
        if (child->IsReference()) {
            auto resolved = child->Resolve();
            if (!resolved || resolved->GetType() != FrameTemplate)
                continue;
            // The name is kept even when there is no frame tree to search.
            frameName_ = std::string(resolved->GetName());
            if (!frame)
                continue;
            // Only what is loaded so far can be found; a mesh of that name leaves the target as it was.
            const CD3DFrame::Found found = frame->FindChildObject(frameName_);
            if (found.frame)
                frame_ = found.frame;
            else if (!found.mesh)
                frame_.reset();
            continue;
        }
        auto data = child->AsDataObject();
        if (!data)
            continue;
        if (data->GetType() == FrameTemplate && frame)
            std::make_shared<CD3DFrame>()->LoadFrameData(device, *data, frame);
        else if (data->GetType() == AnimationKeyTemplate)
            LoadKeys(*data);
    }
}

// Each record is the time (4 bytes), the value count (4) and the value: 16 bytes for a rotation,
// 12 for a scale or position, 64 for a matrix. This gives 24, 20 and 72 bytes.
void CD3DAnimation::LoadKeys(const xfile::XFileDataObject& keys) {
    std::uint32_t header[2] = {};
    if (!keys.GetDataFromOffset({}, 0, sizeof header, header))
        return;
    const std::uint32_t type = header[0], count = header[1];
    // Records are fixed-size whatever value count they claim.
    std::size_t recordSize = 0;
    switch (type) {
    case RotationKeys:
        recordSize = 24;
        break;
    case ScaleKeys:
    case PositionKeys:
        recordSize = 20;
        break;
    case MatrixKeys:
        recordSize = 72;
        break;
    default:
        // An unknown key type leaves every key list as it was.
        return;
    }
    const std::size_t available =
        keys.GetDataSize() > KeyHeaderBytes ? keys.GetDataSize() - KeyHeaderBytes : 0;
    // Rejects data shorter than count records. For example, 56 data bytes hold 48 after the
    // header, which is 2 position keys, so a count of 3 returns here. The check also keeps count *
    // recordSize from overflowing.
    if (count > available / recordSize)
        return;
    std::vector<std::uint8_t> bytes(count * recordSize);
    // A count of zero reads nothing, and the matching list is then assigned empty.
    if (count > 0 && !keys.GetDataFromOffset({}, KeyHeaderBytes, bytes.size(), bytes.data()))
        return;
    // memcpy reads fields at any byte offset, whatever the alignment of the buffer.
    auto field = [&](std::size_t record, std::size_t offset, auto& value) {
        std::memcpy(&value, bytes.data() + record * recordSize + offset, sizeof value);
    };
    switch (type) {
    case RotationKeys:
        rotateKeys_.assign(count, {});
        for (std::size_t k = 0; k < count; ++k) {
            float wxyz[4];
            field(k, 0, rotateKeys_[k].time);
            field(k, 4, rotateKeys_[k].valueCount);
            field(k, 8, wxyz);
            // The file stores w, x, y, z; the key keeps x, y, z and puts w last with its sign
            // flipped.
            rotateKeys_[k].value = {wxyz[1], wxyz[2], wxyz[3], -wxyz[0]};
        }
        break;
    case ScaleKeys:
    case PositionKeys: {
        // Scale and position records share one layout, so the type only selects the list they
        // fill.
        std::vector<VectorKey>& list = type == ScaleKeys ? scaleKeys_ : positionKeys_;
        list.assign(count, {});
        for (std::size_t k = 0; k < count; ++k) {
            float xyz[3];
            field(k, 0, list[k].time);
            field(k, 4, list[k].valueCount);
            field(k, 8, xyz);
            list[k].value = {xyz[0], xyz[1], xyz[2]};
        }
        break;
    }
    case MatrixKeys:
        matrixKeys_.assign(count, {});
        for (std::size_t k = 0; k < count; ++k) {
            field(k, 0, matrixKeys_[k].time);
            field(k, 4, matrixKeys_[k].valueCount);
            field(k, 8, matrixKeys_[k].value.m);
        }
        break;
    }
}

} // namespace morvane
