/*
 * Works out the server's defaults from its surroundings: the store's folder from the environment
 * and the content folder from where the executable lies.
 */
#include "BackendOptions.h"

#include <cctype>
#include <cstdlib>
#include "BuildPaths.h"

namespace quillet::backendd {

namespace fs = std::filesystem;

std::optional<std::string> DefaultStoreUrl(std::string& error) {
    fs::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_DATA_HOME is passed over in favour of HOME, since the store must not depend
    // on the working directory.
    if (xdg && *xdg && fs::path(xdg).is_absolute())
        base = xdg;
    else if (home && *home)
        base = fs::path(home) / ".local" / "share";
    else {
        error = "no $XDG_DATA_HOME or $HOME for the default store; pass --store";
        return std::nullopt;
    }
    const fs::path folder = base / "quillet";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        error = "cannot create " + folder.string() + "; pass --store";
        return std::nullopt;
    }
    // Sets the mode to 0700 on a folder that already existed too.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    return "sqlite:" + (folder / "backend.db").string();
}

fs::path DefaultContentDir() {
    std::error_code ec;
    // The link exists on Linux; where it cannot be read, the source tree's folder is used.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed =
            exe.parent_path() / ".." / "share" / "quillet" / "content" / "backend";
        if (fs::is_regular_file(installed / "catalog.json", ec))
            return fs::weakly_canonical(installed, ec);
    }
    return fs::path(QUILLET_CONTENT_DIR) / "backend";
}

bool IsValidTitleId(const std::string& id) {
    if (id.size() != 4) return false;
    // Unsigned, because isxdigit is undefined for negative char values.
    for (unsigned char c : id)
        if (!std::isxdigit(c)) return false;
    return true;
}

}  // namespace quillet::backendd
