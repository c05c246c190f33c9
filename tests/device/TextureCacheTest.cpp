// The texture cache (one load per exact name, growth by ten, failed loads not kept, the media folder as
// second chance), bad picture files, and the media-folder lookup.
#include "device/TextureCache.h"
#include "device/D3DInit.h"
#include "device/MediaDir.h"
#include "support/GLTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace morvane {
namespace {

// Each test runs in its own temporary folder made current, so relative picture names resolve
// there; TearDown restores the previous current folder.
class TextureCacheTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        CreateDevice();
        ASSERT_TRUE(folder_.isValid());
        previous_ = QDir::currentPath();
        QDir::setCurrent(folder_.path());
    }
    void TearDown() override {
        QDir::setCurrent(previous_);
        DeviceTest::TearDown();
    }
    // A failing ASSERT in these helpers returns only from the helper; the test continues with the
    // failure recorded.
    static void WritePicture(const QString& path, QColor color = Qt::red) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(path));
    }
    static void WriteBytes(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir folder_;
    QString previous_;
};

// The first successful load allocates room for ten entries; the second lookup of the same name
// must return the same pointer without adding an entry.
TEST_F(TextureCacheTest, SameNameGivesTheSameTextureAndCaseCounts) {
    WritePicture("skin.png");
    const auto first = GetTexture(Device3D.get(), "skin.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetTexture(Device3D.get(), "skin.png"), first);
    EXPECT_EQ(TextureCacheCount, 1);
    EXPECT_EQ(TextureCacheCapacity, 10);

    // A name differing only in case is another entry; the file is found under it only where the file
    // system ignores case, so make it exist.
    WritePicture("SKIN.png");
    const auto upper = GetTexture(Device3D.get(), "SKIN.png");
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(upper, first);
    EXPECT_EQ(TextureCacheCount, 2);
    // Entries keep the order in which they were added and the name exactly as it was asked for.
    EXPECT_EQ(TextureCache[0].Name, "skin.png");
    EXPECT_EQ(TextureCache[1].Name, "SKIN.png");
}

// An empty name and a missing file both give null and add nothing, and capacity stays 0, so
// nothing is allocated. Writing the file afterwards makes the same name load, which shows the
// failure was not remembered.
TEST_F(TextureCacheTest, FailedLoadsAreNotKeptAndTheMediaPathIsTheSecondChance) {
    EXPECT_EQ(GetTexture(Device3D.get(), ""), nullptr);
    EXPECT_EQ(GetTexture(Device3D.get(), "later.png"), nullptr);
    EXPECT_EQ(TextureCacheCount, 0);
    EXPECT_EQ(TextureCacheCapacity, 0);
    WritePicture("later.png");
    EXPECT_NE(GetTexture(Device3D.get(), "later.png"), nullptr);

    ASSERT_TRUE(QDir().mkdir("media"));
    WritePicture("media/only-there.png");
    // Before MediaPath is set, the file inside media is not found by its bare name. It is kept at
    // index 1 because later.png was cached at index 0.
    EXPECT_EQ(GetTexture(Device3D.get(), "only-there.png"), nullptr);
    MediaPath = (folder_.path() + "/media/").toStdString();
    const auto found = GetTexture(Device3D.get(), "only-there.png");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(TextureCache[1].Name, "only-there.png"); // kept as requested, not as loaded
}

// The eleventh load raises capacity from 10 to 20, and every earlier entry keeps its texture
// pointer through the growth.
TEST_F(TextureCacheTest, EleventhTextureGrowsTheCacheByTen) {
    std::vector<std::shared_ptr<Texture8>> textures;
    for (int i = 0; i < 11; ++i) {
        const QString name = QString("t%1.png").arg(i);
        WritePicture(name, QColor(i * 20, 0, 0));
        textures.push_back(GetTexture(Device3D.get(), name.toStdString()));
        ASSERT_NE(textures.back(), nullptr);
    }
    EXPECT_EQ(TextureCacheCount, 11);
    EXPECT_EQ(TextureCacheCapacity, 20);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(TextureCache[i].Texture, textures[i]);
        EXPECT_EQ(GetTexture(Device3D.get(), "t" + std::to_string(i) + ".png"), textures[i]);
    }
}

TEST_F(TextureCacheTest, BadPictureFilesGiveNoTexture) {
    WritePicture("good.png");
    QFile good("good.png");
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray png = good.readAll();
    // A PNG header claiming 60000 x 60000 pixels.
    QByteArray huge = png.left(33);
    huge[16] = huge[20] = 0, huge[17] = huge[21] = 0, huge[18] = huge[22] = char(0xEA),
    huge[19] = huge[23] = 0x60;
    // Covered: an empty file, half a real PNG, only the 8-byte signature, plain text, a header
    // claiming an enormous size, and filler bytes under a .bmp name; none of them may leave an
    // entry.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.png", {}},
        {"truncated.png", png.left(png.size() / 2)},
        {"header-only.png", png.left(8)},
        {"text.png", "this is not a picture\n"},
        {"huge.png", huge},
        {"garbage.bmp", QByteArray(64, char(0x42))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(c.name, c.bytes);
        EXPECT_EQ(GetTexture(Device3D.get(), c.name), nullptr);
    }
    EXPECT_EQ(GetTexture(Device3D.get(), "missing.png"), nullptr);
    EXPECT_EQ(TextureCacheCount, 0);
}

// When the file is missing from the current folder, both values of the second argument give the
// program's media folder; once the file exists, the current folder with a trailing slash is
// returned.
TEST_F(TextureCacheTest, MediaFolderIsTheCurrentFolderWhenTheFileIsThereElseTheProgramsMedia) {
    const std::string programMedia = QCoreApplication::applicationDirPath().toStdString() + "/media/";
    EXPECT_EQ(FindMediaFolder("vsp_fmain.x", false), programMedia);
    EXPECT_EQ(FindMediaFolder("vsp_fmain.x", true), programMedia);
    WriteBytes("vsp_fmain.x", "xof 0302txt 0032\n");
    EXPECT_EQ(FindMediaFolder("vsp_fmain.x", false), QDir::currentPath().toStdString() + "/");
}

} // namespace
} // namespace morvane
