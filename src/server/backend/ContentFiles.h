#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quillet::backendd {

/// The downloadable content (the news image): the image files of the content folder, read into
/// memory at start. Requests name a key and get these bytes; no request text ever becomes a
/// file path.
class ContentFiles {
public:
    static ContentFiles Load(const std::filesystem::path& folder);

    struct File {
        std::string bytes;
        std::string contentType;
        std::filesystem::path path;  ///< where it was read from
    };
    const File* Find(const std::string& key) const;
    size_t size() const { return files_.size(); }

private:
    std::map<std::string, File> files_;
};

}  // namespace quillet::backendd
