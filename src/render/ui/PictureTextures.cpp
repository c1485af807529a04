/*
 * Turns PNG bytes into GL textures cached by picture name. Get finds or creates the slot of a
 * name, takes bytes from the machine's PictureBank when that has an entry and otherwise from a
 * content file, and passes them to Upload, which decodes them with DecodePng and fills the slot's
 * texture. A slot's revision is -1 while the content file is its source, and its missing flag
 * keeps a failed picture from being decoded on every call.
 */
#include "render/ui/PictureTextures.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include <png.h>

#include "engine/ContentLoader.h"
#include "engine/Machine.h"
#include "engine/ui/Picture.h"
#include "engine/ui/PictureBank.h"
#include "render/Gl.h"

namespace quillet::render {

namespace {

/// Pictures bigger than this on a side are refused rather than decoded.
constexpr png_uint_32 kMaxSide = 4096;

}  // namespace

PictureTextures::~PictureTextures() {
    for (auto& [name, slot] : slots_)
        if (slot.texture.id) glDeleteTextures(1, &slot.texture.id);
}

bool PictureTextures::DecodePng(const std::string& bytes, int& width, int& height,
                                std::vector<uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    // The size is known before the pixels are decoded, so an oversized picture is refused before
    // its buffer is allocated. The largest accepted, 4096 by 4096 at four bytes a pixel, takes 64
    // MiB.
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide ||
        image.height > kMaxSide) {
        // Leaving between begin and finish means libpng's reading state has to be freed here.
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        rgba.clear();
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

bool PictureTextures::Upload(Slot& slot, const std::string& bytes) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (!DecodePng(bytes, w, h, rgba)) return false;
    // A slot that has a texture keeps its id; a new revision only replaces the pixels and the
    // size.
    if (!slot.texture.id) glGenTextures(1, &slot.texture.id);
    glBindTexture(GL_TEXTURE_2D, slot.texture.id);
    // GL's default minifying filter expects mipmaps. Only level 0 is uploaded, so without this the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    slot.texture.width = w;
    slot.texture.height = h;
    return true;
}

const PictureTextures::Texture* PictureTextures::Get(Machine& machine, const std::string& name) {
    if (!ui::Picture::ValidName(name)) return nullptr;
    // Map nodes do not move, so the pointer returned stays valid while other names are added.
    Slot& slot = slots_[name];
    if (auto* bank = machine.services().Get<ui::PictureBank>())
        if (const ui::PictureBank::Entry* e = bank->Find(name)) {
            if (e->revision != slot.revision) {
                // Stored before the upload, so a revision that fails is not tried again until the
                // next one.
                slot.revision = e->revision;
                slot.missing = !e->bytes || !Upload(slot, *e->bytes);
                if (slot.missing)
                    machine.log().Warningf("PictureTextures: \"{}\" is not a readable picture",
                                           name);
            }
            return slot.missing ? nullptr : &slot.texture;
        }
    if (slot.missing) return nullptr;
    // Any other revision means the pixels came from a bank entry that is gone, so the file is
    // loaded over them.
    if (slot.texture.id && slot.revision == -1) return &slot.texture;
    slot.revision = -1;
    auto file = machine.content().Picture(name);
    if (!file) {
        slot.missing = true;
        return nullptr;
    }
    std::ifstream in(*file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!Upload(slot, bytes)) {
        machine.log().Warningf("PictureTextures: {} is not a readable picture", file->string());
        slot.missing = true;
        return nullptr;
    }
    return &slot.texture;
}

}  // namespace quillet::render
