#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

enum class DataPathError {
    None,
    NoHome,        ///< neither an explicit folder, an absolute $XDG_DATA_HOME nor $HOME
    CreateFailed,  ///< the folder could not be created, or is not a folder
    BadName,       ///< a file name that would leave the folder
};

struct DataPathResult {
    std::filesystem::path path;
    DataPathError error = DataPathError::None;
    std::string message;

    bool ok() const { return error == DataPathError::None; }
};

/// Where the user's data lives: an explicit folder when given (the executables' flag), otherwise
/// $XDG_DATA_HOME/quillet, otherwise ~/.local/share/quillet. Created on demand, private to the
/// user.
class DataPaths {
public:
    /// Reads an environment variable; absent and empty are the same.
    using Environment = std::function<std::optional<std::string>(std::string_view)>;

    /// The process environment.
    static Environment ProcessEnvironment();

    explicit DataPaths(std::filesystem::path explicitFolder = {},
                       const Environment& environment = ProcessEnvironment());

    /// The folder, created (with its parents) if missing.
    DataPathResult Folder() const;
    /// A file directly inside the folder (which is created if missing). The name must be a plain
    /// file name: no separators, not "." or "..".
    DataPathResult File(std::string_view name) const;
    /// Where the user's caches (things that can be made again) live: $XDG_CACHE_HOME/quillet,
    /// otherwise ~/.cache/quillet; empty when neither is known. Not created here.
    static std::filesystem::path CacheFolder(const Environment& environment = ProcessEnvironment());

    /// The folder as resolved, without touching the disk; empty when there is none.
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace quillet
