// morvane-rig is run into a fresh folder as the build runs it, and what it writes is loaded the way the
// avatar view loads it: every file is there and loads, materials are opaque, every viseme has a mouth
// of its own, faces and normals agree, and the head and backdrops sit where the fixed view frames them.

#include "scene/CD3DFrame.h"
#include "scene/CD3DMesh.h"
#include "scene/D3DXMesh.h"

#include <gtest/gtest.h>

#ifdef MORVANE_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace morvane {
namespace {

const std::string GeneratorPath = MORVANE_BINARY_DIR "/bin/morvane-rig";

// The placement the view gives the rig, and what its camera sees.
const Vector3 AvatarOffset{-2.0f, -8.0f, 0.0f};
constexpr float CameraZ = -14.0f;
constexpr float HalfFieldOfView = 0.785375f / 2;

std::vector<std::string> RigFileNames() {
    std::vector<std::string> names{"vsp_fmain.x", "vsp_bg.x", "mv_bg1.x"};
    for (int i = 0; i <= 21; ++i)
        names.push_back("vsp_f" + std::to_string(i) + ".x");
    for (const char* pose :
         {"vsp_f_br.x", "vsp_f_bl.x", "vsp_f_hp.x", "vsp_f_sd.x", "vsp_f_l.x", "vsp_f_r.x"})
        names.push_back(pose);
    return names;
}

// Every mesh of a loaded tree with the matrix that places it.
struct PlacedMesh {
    std::shared_ptr<CD3DMesh> mesh;
    Matrix4 world;
};

void CollectMeshes(const CD3DFrame& frame, const Matrix4& parent, std::vector<PlacedMesh>& out) {
    const Matrix4 world = MatrixMultiply(frame.GetMatrix(), parent);
    for (int i = 0; i < frame.GetChildMeshCount(); ++i)
        out.push_back({frame.GetChildMesh(i), world});
    for (int i = 0; i < frame.GetChildFrameCount(); ++i)
        CollectMeshes(*frame.GetChildFrame(i), world, out);
}

struct Box {
    Vector3 min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
    void Add(Vector3 p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
};

class RigGenerator : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/morvane-rig-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        const pid_t child = fork();
        if (child == 0) {
            execl(GeneratorPath.c_str(), GeneratorPath.c_str(), folder_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        exitCode_ = WEXITSTATUS(status);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    // The file's meshes placed as the view places them: under the avatar root, the backdrop scaled by two.
    static std::vector<PlacedMesh> Load(const std::string& name, float scale = 1.0f) {
        auto frame = std::make_shared<CD3DFrame>();
        EXPECT_TRUE(frame->InitFromFile(nullptr, folder_ + "/" + name, nullptr, nullptr)) << name;
        std::vector<PlacedMesh> meshes;
        const Matrix4 placement =
            MatrixMultiply(MatrixScaling(scale, scale, scale),
                           MatrixTranslation(AvatarOffset.x, AvatarOffset.y, AvatarOffset.z));
        CollectMeshes(*frame, placement, meshes);
        return meshes;
    }

    static Box Bounds(const std::vector<PlacedMesh>& meshes) {
        Box box;
        for (const PlacedMesh& m : meshes)
            for (const Vector3& p : m.mesh->mesh->Data().positions)
                box.Add(Vec3TransformCoord(p, m.world));
        return box;
    }

    static inline std::string folder_;
    static inline int exitCode_ = -1;
};

// The head, 22 viseme mouths, six poses and two backdrops.
TEST_F(RigGenerator, WritesEveryFileOfTheRig) {
    ASSERT_EQ(exitCode_, 0);
    const auto names = RigFileNames();
    ASSERT_EQ(names.size(), 31u);
    for (const std::string& name : names)
        EXPECT_TRUE(std::filesystem::is_regular_file(folder_ + "/" + name)) << name;
}

TEST_F(RigGenerator, EveryFileLoadsWithOpaqueMeshes) {
    for (const std::string& name : RigFileNames()) {
        const auto meshes = Load(name);
        ASSERT_FALSE(meshes.empty()) << name;
        for (const PlacedMesh& m : meshes) {
            ASSERT_TRUE(m.mesh->mesh) << name;
            EXPECT_GT(m.mesh->mesh->GetNumFaces(), 0u) << name << " " << m.mesh->ObjectName;
            ASSERT_GT(m.mesh->GetMaterialCount(), 0) << name;
            for (int i = 0; i < m.mesh->GetMaterialCount(); ++i)
                EXPECT_EQ(m.mesh->GetMaterial(i).Diffuse.a, 1.0f)
                    << name << " " << m.mesh->ObjectName << " " << i;
        }
    }
}

TEST_F(RigGenerator, EveryVisemeHasAMouthOfItsOwn) {
    std::vector<std::vector<Vector3>> shapes;
    for (int id = 0; id <= 21; ++id) {
        std::vector<Vector3> points;
        for (const PlacedMesh& m : Load("vsp_f" + std::to_string(id) + ".x"))
            for (const Vector3& p : m.mesh->mesh->Data().positions)
                points.push_back(p);
        shapes.push_back(points);
    }
    for (int a = 0; a < 22; ++a)
        for (int b = a + 1; b < 22; ++b)
            EXPECT_NE(shapes[a], shapes[b]) << "visemes " << a << " and " << b << " share their geometry";
}

// Front faces are clockwise on screen; a vertex normal must lie on the side a face's winding faces.
TEST_F(RigGenerator, FacesAndNormalsAgree) {
    for (const std::string& name : RigFileNames()) {
        std::size_t faces = 0, agreeing = 0;
        for (const PlacedMesh& m : Load(name)) {
            const auto& data = m.mesh->mesh->Data();
            for (std::size_t f = 0; f + 2 < data.indices.size(); f += 3) {
                const Vector3 a = data.positions[data.indices[f]], b = data.positions[data.indices[f + 1]],
                              c = data.positions[data.indices[f + 2]];
                const Vector3 n = Vec3Cross(Vec3Subtract(b, a), Vec3Subtract(c, a));
                const Vector3 sum =
                    Vec3Add(Vec3Add(data.normals[data.indices[f]], data.normals[data.indices[f + 1]]),
                            data.normals[data.indices[f + 2]]);
                ++faces;
                agreeing += Vec3Dot(n, sum) > 0;
            }
        }
        ASSERT_GT(faces, 0u);
        EXPECT_GT(static_cast<double>(agreeing) / faces, 0.99) << name;
    }
}

#ifdef MORVANE_HAVE_ASSIMP
// The files keep to the common text format closely enough for another reader: Assimp (through its
// public interface only) reads every one and finds the same faces ours does.
TEST_F(RigGenerator, AnotherReaderReadsEveryFileAlike) {
    for (const std::string& name : RigFileNames()) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(folder_ + "/" + name, 0);
        ASSERT_NE(scene, nullptr) << name << ": " << importer.GetErrorString();
        std::size_t theirs = 0, ours = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m)
            theirs += scene->mMeshes[m]->mNumFaces;
        for (const PlacedMesh& m : Load(name))
            ours += m.mesh->mesh->GetNumFaces();
        EXPECT_EQ(theirs, ours) << name;
    }
}
#endif

TEST_F(RigGenerator, HeadIsCentredAndFitsTheView) {
    const auto meshes = Load("vsp_fmain.x");
    const Box box = Bounds(meshes);
    const float visibleHalfHeight = -CameraZ * std::tan(HalfFieldOfView); // at z = 0
    EXPECT_NEAR(0.5f * (box.min.x + box.max.x), 0.0f, 0.15f);
    EXPECT_NEAR(0.5f * (box.min.y + box.max.y), 0.0f, 1.0f);
    EXPECT_LT(box.max.y, visibleHalfHeight * 0.9f);          // the hair does not touch the top edge
    EXPECT_LT(box.max.y - box.min.y, 2 * visibleHalfHeight); // no taller than the view
    EXPECT_GT(box.max.y - box.min.y, visibleHalfHeight);     // but fills it well
    // The face looks at the viewer: the point nearest the camera (the nose) is on the middle line.
    Vector3 nearest{0, 0, 1e30f};
    for (const PlacedMesh& m : meshes)
        for (const Vector3& p : m.mesh->mesh->Data().positions) {
            const Vector3 w = Vec3TransformCoord(p, m.world);
            if (w.z < nearest.z)
                nearest = w;
        }
    EXPECT_NEAR(nearest.x, 0.0f, 0.1f);
    EXPECT_LT(nearest.z, -1.5f);
    EXPECT_GT(nearest.y, -1.5f);
    EXPECT_LT(nearest.y, 1.5f);
}

TEST_F(RigGenerator, BackdropsSitBehindTheHeadAndFillTheView) {
    const Box head = Bounds(Load("vsp_fmain.x"));
    for (const char* name : {"vsp_bg.x", "mv_bg1.x"}) {
        const Box box = Bounds(Load(name, 2.0f));
        // Whatever faces the viewer at the back must lie behind the whole head.
        float wallZ = -1e30f;
        for (const PlacedMesh& m : Load(name, 2.0f))
            for (const Vector3& p : m.mesh->mesh->Data().positions)
                wallZ = std::max(wallZ, Vec3TransformCoord(p, m.world).z);
        EXPECT_GT(wallZ, head.max.z + 2.0f) << name;
        // From the camera's start position (z = -22), a 16:9 view sees this much at the wall's depth.
        const float halfHeight = (wallZ + 22.0f) * std::tan(HalfFieldOfView);
        EXPECT_LT(box.min.y, -halfHeight) << name;
        EXPECT_GT(box.max.y, halfHeight) << name;
        EXPECT_LT(box.min.x, -halfHeight * 16 / 9) << name;
        EXPECT_GT(box.max.x, halfHeight * 16 / 9) << name;
    }
}

TEST_F(RigGenerator, MouthsStayAroundTheMouth) {
    // Every mouth replaces the same region; none reaches the eyes or leaves the face.
    for (int id = 0; id <= 21; ++id) {
        const Box box = Bounds(Load("vsp_f" + std::to_string(id) + ".x"));
        EXPECT_LT(box.max.y, 0.0f) << id;
        EXPECT_GT(box.min.y, -3.5f) << id;
        EXPECT_LT(std::max(std::fabs(box.min.x), std::fabs(box.max.x)), 1.6f) << id;
    }
}

} // namespace
} // namespace morvane
