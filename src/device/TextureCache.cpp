/*
 * Loads picture files into device textures and records each successful load in the shared cache,
 * found by a linear scan of the first TextureCacheCount slots. ResetTextureCache empties the cache
 * and puts MediaPath and the loader settings back to their defaults.
 */
#include "device/TextureCache.h"

#include "device/Direct3DDevice.h"

#include <QFileInfo>
#include <QImageReader>

namespace morvane {

namespace {

// Grows storage by TextureCacheGrowth slots when full; e.g. the eleventh entry raises capacity
// from 10 to 20 before it is written to slot 10.
void AppendToCache(const std::string& name, std::shared_ptr<Texture8> texture) {
    if (TextureCacheCapacity == 0) {
        TextureCacheCapacity = TextureCacheGrowth;
        TextureCache.resize(TextureCacheCapacity);
    } else if (TextureCacheCount >= TextureCacheCapacity) {
        TextureCacheCapacity += TextureCacheGrowth;
        TextureCache.resize(TextureCacheCapacity);
    }
    TextureCache[TextureCacheCount] = TextureCacheEntry{name, std::move(texture)};
    ++TextureCacheCount;
}

} // namespace

std::shared_ptr<Texture8> CreateTextureFromFile(Direct3DDevice* device, const std::string& path) {
    // Without a device, or when the file cannot be read, the result is null.
    if (!device)
        return nullptr;
    QImageReader reader(QString::fromStdString(path));
    // A corrupt header can claim a gigantic picture; refuse before allocating it.
    reader.setAllocationLimit(256);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return nullptr;
    return device->CreateTexture(std::move(image));
}

std::shared_ptr<Texture8> GetTexture(Direct3DDevice* device, const std::string& name) {
    if (name.empty())
        return nullptr;
    for (std::int32_t i = 0; i < TextureCacheCount; ++i)
        if (TextureCache[i].Name == name)
            return TextureCache[i].Texture;

    std::string path = name;
    // A name that is not an existing path is tried under MediaPath, but the cache key stays the
    // name as requested.
    if (!QFileInfo::exists(QString::fromStdString(path)))
        path = MediaPath + name;
    auto texture = CreateTextureFromFile(device, path);
    if (!texture)
        return nullptr;
    AppendToCache(name, texture);
    return texture;
}

void ResetTextureCache() {
    TextureCache.clear();
    TextureCacheCount = 0;
    TextureCacheCapacity = 0;
    MediaPath.clear();
    LoadSkinned = false;
    TextureLoadCallbackObject = nullptr;
    HasTextureLoadCallback = false;
}

} // namespace morvane
