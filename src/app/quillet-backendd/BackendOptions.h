#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillet::backendd {

/// The default store: "sqlite:" + $XDG_DATA_HOME/quillet/backend.db, else
/// ~/.local/share/quillet/backend.db; the folder is created (private to the user). None when
/// there is no home to put it in.
std::optional<std::string> DefaultStoreUrl(std::string& error);

/// content/backend beside the installed executable (../share/quillet/content/backend), else the
/// source tree's.
std::filesystem::path DefaultContentDir();

/// Four hexadecimal characters.
bool IsValidTitleId(const std::string& id);

}  // namespace quillet::backendd
