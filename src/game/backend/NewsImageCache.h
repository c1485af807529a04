#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

class DataPaths;

/// The news picture kept on the device, one file per news version ("news_<version>.png" in the
/// user's data folder), so each version is downloaded once.
class NewsImageCache {
public:
    /// The file of a version; none (with the reason) without a usable data folder.
    static std::optional<std::filesystem::path> FileFor(const DataPaths& folder, int version,
                                                        std::string& why);
    static std::string FileUrl(const std::filesystem::path& file) {
        return "file://" + file.string();
    }
    /// Whether the bytes are a PNG picture (an error page is not).
    static bool IsPicture(std::string_view bytes);
    /// Writes the picture beside the file and renames it over, so a half-written file is never
    /// read as the cache. Answers the reason of a failure.
    static std::optional<std::string> Store(const std::filesystem::path& file,
                                            std::string_view bytes);
};

}  // namespace quillet
