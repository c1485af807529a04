#pragma once

#include <filesystem>
#include <string_view>

#include "engine/Log.h"
#include "engine/MemoryPrefs.h"

namespace quillet {

/// What opening the file found.
enum class PrefsLoadState {
    Fresh,             ///< no file yet: starting from defaults
    Loaded,            ///< the file was read
    RecoveredCorrupt,  ///< the file was unreadable or corrupt, moved aside; starting from defaults
    Unavailable,       ///< the path is not a file that can be read or moved; starting from defaults
};

/// The preferences store of a device, kept in one JSON object (ints as numbers, texts as
/// strings). Save writes a temporary file beside it, syncs it and renames it over the old one, so
/// a crash leaves either the old or the new content, never half of one. One store per file.
class JsonFilePrefs final : public MemoryPrefs {
public:
    static constexpr std::string_view kFileName = "prefs.json";

    /// Reads the file. A corrupt one is moved aside to "<name>.corrupt-<n>" with a warning and
    /// the store starts from defaults. The log must outlive the store.
    JsonFilePrefs(std::filesystem::path file, Log& log);
    /// Saves changes not yet saved, logging a failure.
    ~JsonFilePrefs() override;

    /// Writes the file when something changed since the last save.
    PrefsResult Save() override;

    PrefsLoadState loadState() const { return loadState_; }
    const std::filesystem::path& file() const { return file_; }
    /// Where a corrupt file was moved; empty when none was.
    const std::filesystem::path& movedAside() const { return movedAside_; }
    /// The temporary file a save writes before the rename.
    std::filesystem::path TempFile() const;

private:
    void Load();
    void MoveAside(std::string_view why);
    PrefsResult Write(const std::string& text);

    std::filesystem::path file_;
    Log& log_;
    PrefsLoadState loadState_ = PrefsLoadState::Fresh;
    std::filesystem::path movedAside_;
};

}  // namespace quillet
