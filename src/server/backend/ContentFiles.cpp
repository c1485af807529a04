/*
 * Reads the PNG and JPEG files directly inside a folder into a map keyed by file name, which Find
 * then answers from without touching the disk. A missing or unnamed folder gives an empty set, not
 * an error.
 */
#include "server/backend/ContentFiles.h"

#include <fstream>
#include <sstream>

namespace quillet::backendd {

namespace {
constexpr std::uintmax_t kMaxFile = 8 * 1024 * 1024;
}

ContentFiles ContentFiles::Load(const std::filesystem::path& folder) {
    ContentFiles content;
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return content;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const auto extension = entry.path().extension().string();
        std::string type;
        if (extension == ".png")
            type = "image/png";
        else if (extension == ".jpg" || extension == ".jpeg")
            type = "image/jpeg";
        else
            continue;
        // On failure file_size answers the largest uintmax_t, so a file whose size cannot be told
        // is passed over here too.
        if (entry.file_size(ec) > kMaxFile) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        content.files_[entry.path().filename().string()] =
            File{bytes.str(), type, std::filesystem::absolute(entry.path(), ec)};
    }
    return content;
}

// The pointer refers into the map, so it must not outlive this object.
const ContentFiles::File* ContentFiles::Find(const std::string& key) const {
    auto it = files_.find(key);
    return it == files_.end() ? nullptr : &it->second;
}

}  // namespace quillet::backendd
