#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillet::render {

/// Pictures of what was drawn.
class Screenshot {
public:
    /// Reads the current GL back buffer (w × h pixels from the bottom left) and writes it as an
    /// RGB PNG. False with the reason in `error` when the file cannot be written.
    static bool WritePng(const std::string& path, int w, int h, std::string* error);
    /// Rows top first, RGB, 3 × w × h bytes: what WritePng writes.
    static std::vector<uint8_t> ReadPixels(int w, int h);
    /// Writes RGB rows (top first) as a PNG.
    static bool EncodePng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb,
                          std::string* error);
};

}  // namespace quillet::render
