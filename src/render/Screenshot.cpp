/*
 * Reads the GL back buffer into tightly packed RGB rows, top row first, and writes such rows to a
 * PNG file through libpng. WritePng chains the two steps, and a failed read shows up as an empty
 * vector that EncodePng turns down. The reading half needs a current GL context; the encoding half
 * needs none.
 */
#include "render/Screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <GL/gl.h>
#include <png.h>

namespace quillet::render {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

std::vector<uint8_t> Screenshot::ReadPixels(int w, int h) {
    if (w <= 0 || h <= 0) return {};
    size_t row = static_cast<size_t>(w) * 3;
    std::vector<uint8_t> bottomUp(row * static_cast<size_t>(h));
    // The default alignment of 4 would pad rows: at w = 5 a row is 15 bytes but GL would step 16,
    // running past the end of the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The back buffer's contents are undefined after a swap, so the read belongs between drawing
    // and swapping.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> topDown(bottomUp.size());
    // GL returns the bottom row first; with h = 3, output row 0 comes from row 2.
    for (int y = 0; y < h; ++y)
        std::memcpy(&topDown[static_cast<size_t>(y) * row],
                    &bottomUp[static_cast<size_t>(h - 1 - y) * row], row);
    return topDown;
}

bool Screenshot::EncodePng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb,
                           std::string* error) {
    // The exact size match keeps every row pointer below inside rgb.
    if (w <= 0 || h <= 0 || rgb.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 3) {
        SetError(error,
                 "no picture to write (" + std::to_string(w) + "x" + std::to_string(h) + ")");
        return false;
    }
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        SetError(error, "cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // Serves both failures, since libpng accepts a null png here.
        png_destroy_write_struct(&png, nullptr);
        SetError(error, "cannot start the PNG encoder");
        return false;
    }
    // libpng wants non-const row pointers, though writing only reads them.
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(&rgb[static_cast<size_t>(y) * static_cast<size_t>(w) * 3]);
    // libpng reports failures by longjmp; nothing with a destructor is made after this point.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        SetError(error, "cannot write " + path + ": PNG encoding failed");
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // stdio buffers its writes, so a full disk may only show at this flush; FileCloser drops
    // fclose's result.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        SetError(error, "cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

bool Screenshot::WritePng(const std::string& path, int w, int h, std::string* error) {
    return EncodePng(path, w, h, ReadPixels(w, h), error);
}

}  // namespace quillet::render
