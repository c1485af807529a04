/*
 * Works out where the user's data and caches live and creates the data folder on demand. The
 * constructor settles the path once from the explicit folder or the environment, without creating
 * anything; Folder creates it when asked, and File goes through Folder to place a name in it.
 * Failures come back as results with an error code and a message.
 */
#include "engine/DataPaths.h"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

namespace quillet {

namespace fs = std::filesystem;

DataPaths::Environment DataPaths::ProcessEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise, hence the copy.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value || !*value) return std::nullopt;
        return std::string(value);
    };
}

DataPaths::DataPaths(fs::path explicitFolder, const Environment& environment) {
    if (!explicitFolder.empty()) {
        std::error_code ec;
        fs::path absolute = fs::absolute(explicitFolder, ec);
        // Made absolute now, so that a later change of working directory does not move the folder.
        // If that fails, the path is kept as given.
        folder_ = ec ? explicitFolder : absolute;
        return;
    }
    // Relative values of XDG_DATA_HOME are to be ignored.
    if (const auto xdg = environment("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) {
        folder_ = fs::path(*xdg) / "quillet";
    } else if (const auto home = environment("HOME"); home && !home->empty()) {
        folder_ = fs::path(*home) / ".local" / "share" / "quillet";
    }
}

fs::path DataPaths::CacheFolder(const Environment& environment) {
    if (const auto xdg = environment("XDG_CACHE_HOME"); xdg && fs::path(*xdg).is_absolute())
        return fs::path(*xdg) / "quillet";
    if (const auto home = environment("HOME"); home && !home->empty())
        return fs::path(*home) / ".cache" / "quillet";
    return {};
}

DataPathResult DataPaths::Folder() const {
    if (folder_.empty())
        return {{},
                DataPathError::NoHome,
                "no data folder: give one explicitly or set XDG_DATA_HOME or HOME"};
    std::error_code ec;
    // Gives true only when the folder was newly made; one that already exists is no error.
    const bool created = fs::create_directories(folder_, ec);
    if (ec || !fs::is_directory(folder_, ec))
        return {folder_, DataPathError::CreateFailed,
                fmt::format("cannot create the data folder {}{}{}", folder_.string(),
                            ec ? ": " : "", ec ? ec.message() : "")};
    // Only a folder made by this call is restricted to its owner; an existing one keeps the
    // permissions it has.
    if (created) fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace, ec);
    return {folder_, DataPathError::None, {}};
}

DataPathResult DataPaths::File(std::string_view name) const {
    const fs::path file(name);
    // Checked before Folder is called, so a bad name creates nothing on disk. A zero byte is
    // refused because system calls would end the name there.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return {{}, DataPathError::BadName, fmt::format("\"{}\" is not a plain file name", name)};
    DataPathResult folder = Folder();
    if (!folder.ok()) return folder;
    return {folder.path / file, DataPathError::None, {}};
}

}  // namespace quillet
