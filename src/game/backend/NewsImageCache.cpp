/*
 * Names, recognises and stores the news pictures kept on the device. FileFor gives the path that
 * Store writes to; Store does not look at the bytes, so the caller has to ask IsPicture first.
 */
#include "game/backend/NewsImageCache.h"

#include <fstream>
#include <system_error>

#include "engine/DataPaths.h"

namespace quillet {

std::optional<std::filesystem::path> NewsImageCache::FileFor(const DataPaths& folder, int version,
                                                             std::string& why) {
    const DataPathResult file = folder.File("news_" + std::to_string(version) + ".png");
    if (!file.ok()) {
        why = file.message;
        return std::nullopt;
    }
    return file.path;
}

bool NewsImageCache::IsPicture(std::string_view bytes) {
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    // A bare signature with nothing after it is refused too.
    return bytes.size() > kSignature.size() && bytes.substr(0, kSignature.size()) == kSignature;
}

std::optional<std::string> NewsImageCache::Store(const std::filesystem::path& file,
                                                 std::string_view bytes) {
    std::filesystem::path temp = file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing before the check brings out write errors that the buffer would still hide.
        out.flush();
        if (!out) return "cannot write " + temp.string();
    }
    std::error_code ec;
    // The block above has closed the stream, so the temporary file is complete before it takes the
    // final name.
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return "cannot replace " + file.string();
    }
    return std::nullopt;
}

}  // namespace quillet
