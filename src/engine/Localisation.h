#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "engine/TextFormat.h"

namespace quillet {

enum class LocaleError {
    None,
    FolderUnreadable,  ///< the folder is missing or cannot be listed
    FileUnreadable,    ///< a table file cannot be opened or read
    MalformedTable,    ///< not JSON, not an object, or a value that is not a text
    UnknownLanguage,   ///< no table is loaded for that language code
};

struct LocaleResult {
    LocaleError error = LocaleError::None;
    std::string message;  ///< names the file (and the key) at fault

    bool ok() const { return error == LocaleError::None; }
};

/// The localisation table: one flat JSON object (key -> text) per language code, read from
/// "<code>.json" ("en", "ko", "zh-CHS"). Texts may hold "{0}"-style placeholders.
class Localisation {
public:
    static constexpr std::string_view kDefaultLanguage = "en";

    explicit Localisation(Log& log) : log_(log) {}

    /// Loads every "<code>.json" of the folder. A bad file is skipped (its earlier table, if
    /// any, stays) and named in the result; the good files are loaded all the same.
    LocaleResult LoadFolder(const std::filesystem::path& folder);
    /// Loads or replaces one language's table from a file; on error the old table stays.
    LocaleResult LoadFile(const std::string& code, const std::filesystem::path& file);
    /// Loads or replaces one language's table from JSON text; `source` names it in errors.
    LocaleResult LoadText(const std::string& code, std::string_view json, std::string_view source);

    /// Whether a table is loaded for the language code.
    bool Supports(std::string_view code) const { return tables_.find(code) != tables_.end(); }
    /// The loaded language codes, sorted.
    std::vector<std::string> Languages() const;
    /// Switches to a loaded language; an unknown code keeps the current one.
    LocaleResult SetLanguage(std::string_view code);
    const std::string& language() const { return language_; }

    /// Whether the current language has the key.
    bool Has(std::string_view key) const;
    /// The text of the key in the current language, or the key itself when it is missing (logged
    /// once per language and key).
    std::string Get(std::string_view key);
    /// Get, then composite formatting with the arguments. A text whose format is broken comes back
    /// unformatted, with the error logged once per language and key.
    std::string Format(std::string_view key, std::span<const FormatArg> args);
    std::string Format(std::string_view key, std::initializer_list<FormatArg> args) {
        return Format(key, std::span<const FormatArg>(args.begin(), args.size()));
    }

private:
    using Table = std::map<std::string, std::string, std::less<>>;
    const std::string* Find(std::string_view key) const;
    using Reported = std::set<std::pair<std::string, std::string>>;
    /// True the first time this language and key are reported in that set.
    bool FirstReport(Reported& reported, std::string_view key);

    Log& log_;
    std::map<std::string, Table, std::less<>> tables_;
    std::string language_{kDefaultLanguage};
    Reported missingReported_;
    Reported formatReported_;
};

}  // namespace quillet
