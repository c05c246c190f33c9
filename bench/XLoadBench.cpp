// Loading speed of large .x meshes in every encoding, set against Assimp reading the very same files.
// The mesh is generated, so the figures do not depend on any asset: a latitude-longitude sphere (grid
// GxG, about 200k vertices and 400k triangles by default) with normals, texture coordinates and two
// materials, inside one frame. MB/s is file bytes (10^6 a MB) over the median load time.
//
// Figures, per encoding E in text, binary, tzip, bzip:
//   xload_E_file_mb                  size of the file
//   xload_E_morvane_mb_per_s         reading the file and building the mesh data (what a mesh load costs)
//   xload_E_morvane_frame_mb_per_s   the whole CD3DFrame::InitFromFile path
//   xload_E_assimp_mb_per_s          Assimp::Importer::ReadFile with no post-processing (0 if refused)
//   xload_E_speedup                  morvane mesh load over Assimp (0 when Assimp refused the file)
//
// usage: bench-xload [--grid N] [--runs N] [--keep]   (--keep leaves the generated files in place)

#include "BenchSupport.h"
#include "RigLoadFigures.h"
#include "device/MediaDir.h"

#include <QApplication>

#include "scene/CD3DFrame.h"
#include "scene/mesh/MeshFromXof.h"
#include "scene/xfile/XFile.h"
#include "scene/xfile/XFileWriter.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace morvane;

namespace {

// The defaults give a 448 by 448 grid, so 200,704 vertices and 2*447*447 = 399,618 triangles, each
// file timed over five runs.
struct Options {
    int grid = 448;
    int runs = 5;
    bool keepFiles = false;
};

// std::to_chars ignores the process locale, so numbers are always written with a dot as the
// decimal point.
class TextBuilder {
public:
    void Reserve(std::size_t bytes) { text_.reserve(bytes); }
    TextBuilder& operator<<(std::string_view part) {
        text_ += part;
        return *this;
    }
    TextBuilder& operator<<(std::uint32_t value) {
        char buffer[16];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        text_.append(buffer, result.ptr);
        return *this;
    }
    // Six decimals, the precision exporters commonly write.
    TextBuilder& operator<<(float value) {
        // 48 characters hold the widest fixed float at six decimals: a sign, 39 integer digits,
        // the point and six digits, 47 in all.
        char buffer[48];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
        text_.append(buffer, result.ptr);
        return *this;
    }
    std::string& Text() { return text_; }

private:
    std::string text_;
};

struct SphereSize {
    std::uint32_t vertices = 0;
    std::uint32_t faces = 0;
};

// Rows run pole to pole at half-step offsets, so no triangle collapses at a pole; the seam column is
// doubled, as texture coordinates need.
std::string SphereText(std::uint32_t grid, SphereSize& size) {
    // Two triangles for each of the (grid-1)^2 quads between neighbouring rows and columns; grid 2
    // gives 4 vertices and 2 faces.
    const std::uint32_t vertexCount = grid * grid;
    const std::uint32_t faceCount = 2 * (grid - 1) * (grid - 1);
    size = {vertexCount, faceCount};
    auto vertexIndex = [grid](std::uint32_t row, std::uint32_t column) { return row * grid + column; };
    // Splits each quad into a,b,d and a,d,c along the diagonal a-d; the row is passed on so the
    // material list can split faces by row.
    auto forEachTriangle = [&](auto&& visit) {
        for (std::uint32_t row = 0; row + 1 < grid; ++row)
            for (std::uint32_t column = 0; column + 1 < grid; ++column) {
                const std::uint32_t a = vertexIndex(row, column), b = vertexIndex(row, column + 1);
                const std::uint32_t c = vertexIndex(row + 1, column), d = vertexIndex(row + 1, column + 1);
                visit(row, a, b, d);
                visit(row, a, d, c);
            }
    };
    // MeshNormals reuses this face list because its normals are indexed exactly like the vertices;
    // only the last face ends with ;;.
    auto writeFaces = [&](TextBuilder& out) {
        out << faceCount << ";\n";
        std::uint32_t written = 0;
        forEachTriangle([&](std::uint32_t, std::uint32_t i0, std::uint32_t i1, std::uint32_t i2) {
            out << "3;" << i0 << "," << i1 << "," << i2 << (++written == faceCount ? ";;\n" : ";,\n");
        });
    };
    auto position = [grid](std::uint32_t row, std::uint32_t column) {
        // theta runs from pi/(2*grid) to pi - pi/(2*grid) and never reaches a pole; with grid 448
        // the first row lies about 0.2 degrees from it.
        const float theta =
            std::numbers::pi_v<float> * (static_cast<float>(row) + 0.5f) / static_cast<float>(grid);
        // Dividing by grid-1 puts column 0 (phi 0) and column grid-1 (phi 2*pi) on the same
        // meridian, the doubled seam.
        const float phi =
            2 * std::numbers::pi_v<float> * static_cast<float>(column) / static_cast<float>(grid - 1);
        return std::array<float, 3>{std::sin(theta) * std::cos(phi), std::cos(theta),
                                    std::sin(theta) * std::sin(phi)};
    };

    TextBuilder out;
    // An estimate of 100 bytes per vertex and 50 per face; for grid 448 that reserves about 40 MB
    // up front.
    out.Reserve(static_cast<std::size_t>(vertexCount) * 100 + static_cast<std::size_t>(faceCount) * 50);
    // The 0303txt 0032 header means text with 32-bit floats; one frame, Head, with an identity
    // transform holds the only mesh, which LoadFrameOurs requires.
    out << "xof 0303txt 0032\n"
        << "Frame Head {\n FrameTransformMatrix {\n  "
           "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n }\n"
        << " Mesh Sphere {\n"
        << vertexCount << ";\n";
    for (std::uint32_t row = 0; row < grid; ++row)
        for (std::uint32_t column = 0; column < grid; ++column) {
            const auto p = position(row, column);
            const bool last = vertexIndex(row, column) + 1 == vertexCount;
            out << p[0] << ";" << p[1] << ";" << p[2] << (last ? ";;\n" : ";,\n");
        }
    writeFaces(out);

    out << "MeshNormals {\n" << vertexCount << ";\n";
    for (std::uint32_t row = 0; row < grid; ++row)
        for (std::uint32_t column = 0; column < grid; ++column) {
            const auto p = position(row, column); // a unit sphere's normal is its position
            const bool last = vertexIndex(row, column) + 1 == vertexCount;
            out << p[0] << ";" << p[1] << ";" << p[2] << (last ? ";;\n" : ";,\n");
        }
    writeFaces(out);
    out << "}\n";

    out << "MeshTextureCoords {\n" << vertexCount << ";\n";
    for (std::uint32_t row = 0; row < grid; ++row)
        for (std::uint32_t column = 0; column < grid; ++column) {
            const bool last = vertexIndex(row, column) + 1 == vertexCount;
            // u runs 0 to 1 across columns and v 0 to 1 down rows, so the seam's two copies get u
            // 0 and u 1.
            out << static_cast<float>(column) / static_cast<float>(grid - 1) << ";"
                << static_cast<float>(row) / static_cast<float>(grid - 1) << (last ? ";;\n" : ";,\n");
        }
    out << "}\n";

    // One material index per face, in the same order writeFaces emitted them, since both walk
    // forEachTriangle.
    out << "MeshMaterialList {\n2;\n" << faceCount << ";\n";
    std::uint32_t written = 0;
    forEachTriangle([&](std::uint32_t row, std::uint32_t, std::uint32_t, std::uint32_t) {
        // Faces in triangle rows below grid/2 take material 0, Skin, and the rest 1, Hair; grid
        // 448 gives rows 0 to 223 and 224 to 446.
        out << (row < grid / 2 ? "0" : "1") << (++written == faceCount ? ";;\n" : ",\n");
    });
    // Each material is face colour RGBA, power, specular and emissive; the last three braces close
    // the list, the mesh and the frame.
    out << "Material Skin {\n1.0;0.8;0.7;1.0;;\n20.0;\n0.3;0.3;0.3;;\n0.0;0.0;0.0;;\n}\n"
        << "Material Hair {\n0.2;0.1;0.05;1.0;;\n5.0;\n0.1;0.1;0.1;;\n0.0;0.0;0.0;;\n}\n"
        << "}\n }\n}\n";
    return std::move(out.Text());
}

// True only when the stream opened and every byte was written, since a failed open or write leaves
// the stream failed.
bool WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream stream(path, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(stream.flush());
}

// Depth-first and in child order, it returns the first TID_D3DRMMesh object; children with no
// object are skipped, and nullptr means none was found.
const xfile::XObject* FindMesh(const xfile::XObject& object) {
    if (object.TemplateName() == "TID_D3DRMMesh")
        return &object;
    for (const xfile::XChild& child : object.Children())
        if (const xfile::XObject* inner = child.Object())
            if (const xfile::XObject* found = FindMesh(*inner))
                return found;
    return nullptr;
}

// The reader and the mesh builder, the two steps every mesh load takes. Any failure is fatal: a figure
// from a load that did not happen would be meaningless.
std::uint32_t LoadMeshOurs(const std::filesystem::path& path) {
    // std::exit ends the whole process, even inside a timed lambda, so after a failure the
    // temporary folder is left in place.
    auto file = xfile::ReadXFileFromPath(path);
    if (!file) {
        std::fprintf(stderr, "bench-xload: %s\n", file.Error().message.c_str());
        std::exit(1);
    }
    const xfile::XObject* meshObject = nullptr;
    for (const auto& object : file->Objects())
        if ((meshObject = FindMesh(*object)))
            break;
    if (!meshObject) {
        std::fprintf(stderr, "bench-xload: %s: no mesh\n", path.c_str());
        std::exit(1);
    }
    auto mesh = mesh::LoadMeshFromXof(*meshObject);
    if (!mesh) {
        std::fprintf(stderr, "bench-xload: %s: %s\n", path.c_str(), mesh.Error().message.c_str());
        std::exit(1);
    }
    return mesh->FaceCount();
}

// The generated file must come back as exactly one child frame, Head, or the process exits.
std::int32_t LoadFrameOurs(const std::filesystem::path& path) {
    auto frame = std::make_shared<CD3DFrame>();
    if (!frame->InitFromFile(nullptr, path.string(), nullptr, nullptr) || frame->GetChildFrameCount() != 1) {
        std::fprintf(stderr, "bench-xload: %s: InitFromFile failed\n", path.c_str());
        std::exit(1);
    }
    return frame->GetChildFrame(0)->GetChildMeshCount();
}

struct Encoding {
    const char* name;
    xfile::XEncoding encoding;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--grid" && i + 1 < argc)
            options.grid = std::atoi(argv[++i]);
        else if (argument == "--runs" && i + 1 < argc)
            options.runs = std::atoi(argv[++i]);
        else if (argument == "--keep")
            options.keepFiles = true;
        else {
            std::fprintf(stderr, "usage: bench-xload [--grid N] [--runs N] [--keep]\n");
            return 2;
        }
    }
    // std::atoi gives 0 for a non-number, which these bounds reject; grid 4096 gives 16,777,216
    // vertices and 33,538,050 faces, still within std::uint32_t.
    if (options.grid < 2 || options.grid > 4096 || options.runs < 1) {
        std::fprintf(stderr, "bench-xload: --grid must be 2..4096 and --runs at least 1\n");
        return 2;
    }

    // The process id keeps runs made at the same time out of each other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("morvane-xload-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    SphereSize size;
    const std::string text = SphereText(static_cast<std::uint32_t>(options.grid), size);
    bench::PrintFigure("xload_vertices", size.vertices);
    bench::PrintFigure("xload_faces", size.faces);
    const std::span<const std::uint8_t> textBytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                  text.size());
    // Parsing once checks the generator's output, and the parsed tree is what the binary and
    // compressed files are written from.
    auto parsed = xfile::ReadXFile(textBytes, "sphere.x");
    if (!parsed) {
        std::fprintf(stderr, "bench-xload: generated text does not read back: %s\n",
                     parsed.Error().message.c_str());
        return 1;
    }

    const Encoding encodings[] = {
        {"text", xfile::XEncoding::Text},
        {"binary", xfile::XEncoding::Binary},
        {"tzip", xfile::XEncoding::CompressedText},
        {"bzip", xfile::XEncoding::CompressedBinary},
    };
    Assimp::Importer importer;
    for (const Encoding& encoding : encodings) {
        const std::filesystem::path path = folder / (std::string("sphere-") + encoding.name + ".x");
        bool written = false;
        // The text file is the generated bytes as they are; the other three encodings are written
        // from the parsed tree with 32-bit floats.
        if (encoding.encoding == xfile::XEncoding::Text) {
            written = WriteBytes(path, textBytes);
        } else {
            xfile::XWriteOptions writeOptions;
            writeOptions.encoding = encoding.encoding;
            writeOptions.floatSize = xfile::XFloatSize::Bits32;
            auto bytes = xfile::WriteXFile(*parsed, writeOptions);
            if (!bytes) {
                std::fprintf(stderr, "bench-xload: %s\n", bytes.Error().message.c_str());
                return 1;
            }
            written = WriteBytes(path, *bytes);
        }
        if (!written) {
            std::fprintf(stderr, "bench-xload: cannot write %s\n", path.c_str());
            return 1;
        }
        const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
        const std::string prefix = std::string("xload_") + encoding.name;
        bench::PrintFigure(prefix + "_file_mb", megabytes);

        // One untimed load must return the generated face count, so the timed runs measure loads
        // of the whole mesh.
        if (LoadMeshOurs(path) != size.faces) {
            std::fprintf(stderr, "bench-xload: %s: the mesh came back with another face count\n",
                         path.c_str());
            return 1;
        }
        const double meshMs = bench::MedianMilliseconds([&] { LoadMeshOurs(path); }, options.runs, 1);
        // Megabytes over the median in seconds: a 30 MB file loaded in 150 ms gives 30 / 0.15 =
        // 200 MB/s.
        const double ours = megabytes / (meshMs / 1000.0);
        bench::PrintFigure(prefix + "_morvane_mb_per_s", ours);
        const double frameMs = bench::MedianMilliseconds([&] { LoadFrameOurs(path); }, options.runs, 1);
        bench::PrintFigure(prefix + "_morvane_frame_mb_per_s", megabytes / (frameMs / 1000.0));

        // Freeing the scene is part of each run, as our loads free theirs on leaving the lambda.
        const aiScene* scene = importer.ReadFile(path.string(), 0);
        double assimp = 0;
        // A null scene or one without meshes leaves the Assimp figure at 0, and so the speedup
        // too.
        if (!scene || scene->mNumMeshes == 0) {
            std::fprintf(stderr, "bench-xload: Assimp refused %s (%s); its %s figure is 0\n", path.c_str(),
                         importer.GetErrorString(), encoding.name);
        } else {
            // The untimed read only decides whether Assimp takes the file; freeing its scene lets
            // every timed run start from an empty importer.
            importer.FreeScene();
            const double assimpMs = bench::MedianMilliseconds(
                [&] {
                    importer.ReadFile(path.string(), 0);
                    importer.FreeScene();
                },
                options.runs, 1);
            assimp = megabytes / (assimpMs / 1000.0);
        }
        bench::PrintFigure(prefix + "_assimp_mb_per_s", assimp);
        // Higher MB/s is faster, so above 1 means our mesh load beat Assimp; only the mesh figure
        // is compared, not the frame one.
        bench::PrintFigure(prefix + "_speedup", assimp > 0 ? ours / assimp : 0);
        std::fflush(stdout);
    }

    // remove_all deletes the folder and every generated file in it.
    if (options.keepFiles)
        std::fprintf(stderr, "bench-xload: files kept in %s\n", folder.c_str());
    else
        std::filesystem::remove_all(folder);
    // The avatar rig beside the program: one build of the view's rig against Assimp reading the same files.
    QApplication application(argc, argv);
    // The rig's widget needs a QApplication, which is created only here; a false result still ends
    // with status 0.
    bench::PrintRigLoadFigures(FindMediaFolder("vsp_fmain.x", false), options.runs);
    return 0;
}
