#pragma once
// Textures named by the meshes' materials, loaded once per name and handed out again for later requests.
// Names are compared exactly (letter case counts) and are kept as requested, not as the path they were
// loaded from. Entries live until the program ends.

#include "device/DeviceResources.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvane {

class Direct3DDevice;

struct TextureCacheEntry {
    std::string Name;
    std::shared_ptr<Texture8> Texture;
};

inline constexpr std::int32_t TextureCacheGrowth = 10;

inline std::vector<TextureCacheEntry> TextureCache; // sized to TextureCacheCapacity
inline std::int32_t TextureCacheCount = 0;
inline std::int32_t TextureCacheCapacity = 0;
// Folder prefix (ending in "/") tried for a texture or mesh file that does not exist under its own name.
inline std::string MediaPath;

// Loader settings of the mesh loading. Nothing in the program changes them: its meshes load plain and take
// their textures from GetTexture.
using TextureLoadCallback = std::function<std::shared_ptr<Texture8>(const std::string& name)>;
inline bool LoadSkinned = false;
inline TextureLoadCallback TextureLoadCallbackObject;
inline bool HasTextureLoadCallback = false;

// None for an empty name or a file that cannot be loaded; a failed load is not remembered, so the next
// request tries again.
std::shared_ptr<Texture8> GetTexture(Direct3DDevice* device, const std::string& name);

// Loads a picture file into a texture of the managed pool: size and format from the file, full mip chain.
std::shared_ptr<Texture8> CreateTextureFromFile(Direct3DDevice* device, const std::string& path);

void ResetTextureCache();

} // namespace morvane
