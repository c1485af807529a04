#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillet {
class Machine;
}

namespace quillet::render {

/// The GL textures of the pictures the UI shows, decoded on first use and kept: a runtime
/// picture of the machine's PictureBank (again when its revision changes), else a content
/// picture file. A picture that cannot be read is remembered as missing, so it is tried once.
/// Needs the GL context current; textures are freed with this object.
class PictureTextures {
public:
    struct Texture {
        unsigned id = 0;
        int width = 0;
        int height = 0;
    };

    PictureTextures() = default;
    ~PictureTextures();
    PictureTextures(const PictureTextures&) = delete;
    PictureTextures& operator=(const PictureTextures&) = delete;

    /// The texture of a picture name, or null when there is none to show.
    const Texture* Get(Machine& machine, const std::string& name);

    /// Decodes PNG bytes to RGBA rows, top first. False when they are not a readable PNG.
    static bool DecodePng(const std::string& bytes, int& width, int& height,
                          std::vector<uint8_t>& rgba);

private:
    struct Slot {
        Texture texture;
        int revision = -1;
        bool missing = false;
    };
    bool Upload(Slot& slot, const std::string& bytes);

    std::map<std::string, Slot> slots_;
};

}  // namespace quillet::render
