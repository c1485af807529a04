/*
 * Loads one table of texts per language and looks keys up in the current one. LoadFolder passes
 * each file to LoadFile, which checks its size and reads it, and LoadText parses the text and
 * stores the table. Get and Format fall back to the key or the unformatted text instead of
 * failing, and log each kind of problem once per language and key. The current language starts as
 * kDefaultLanguage whether or not its table is loaded, so until then lookups simply miss.
 */
#include "engine/Localisation.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace quillet {

namespace {

// A table is a few hundred texts; anything far larger is not a table.
constexpr std::uintmax_t kMaxTableBytes = 8u << 20;

LocaleResult Error(LocaleError error, std::string message) {
    return {error, std::move(message)};
}

}  // namespace

LocaleResult Localisation::LoadFolder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    // A failed open or increment sets ec and ends the loop; the folder is then refused before any
    // file is loaded.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".json" && it->is_regular_file(ec))
            files.push_back(it->path());
    }
    if (ec) {
        log_.Errorf("Localisation.LoadFolder: cannot read {}: {}", folder.string(), ec.message());
        return Error(LocaleError::FolderUnreadable,
                     fmt::format("cannot read folder {}: {}", folder.string(), ec.message()));
    }
    // Directory order is unspecified; sorting makes the load order, and so which failure is
    // returned, repeatable.
    std::sort(files.begin(), files.end());

    LocaleResult first;
    for (const fs::path& file : files) {
        // The file name without its extension is the language code: "zh-CHS.json" loads as
        // "zh-CHS".
        LocaleResult r = LoadFile(file.stem().string(), file);
        if (!r.ok() && first.ok()) first = std::move(r);
    }
    return first;
}

LocaleResult Localisation::LoadFile(const std::string& code, const std::filesystem::path& file) {
    std::error_code ec;
    // Checked before reading, so an oversized file is not pulled into memory. The limit is
    // 8,388,608 bytes, and a file of exactly that size passes.
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    LocaleResult result;
    if (ec) {
        result = Error(LocaleError::FileUnreadable,
                       fmt::format("cannot read {}: {}", file.string(), ec.message()));
    } else if (size > kMaxTableBytes) {
        result = Error(LocaleError::MalformedTable,
                       fmt::format("{}: {} bytes is too large for a table", file.string(), size));
    } else {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // A failed open shows on the input stream. An empty file sets the fail bit on text alone,
        // so it goes on to LoadText and is refused there as invalid JSON.
        if (!in) {
            result =
                Error(LocaleError::FileUnreadable, fmt::format("cannot read {}", file.string()));
        } else {
            // Returns at once because LoadText logs its own failures; falling through to the line
            // below would log them twice.
            return LoadText(code, text.str(), file.string());
        }
    }
    log_.Errorf("Localisation.LoadFile: {}", result.message);
    return result;
}

LocaleResult Localisation::LoadText(const std::string& code, std::string_view json,
                                    std::string_view source) {
    auto fail = [&](std::string message) {
        log_.Errorf("Localisation.LoadFile: {}", message);
        return Error(LocaleError::MalformedTable, std::move(message));
    };
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception& e) {
        return fail(fmt::format("{}: not valid JSON: {}", source, e.what()));
    }
    if (!doc.is_object()) return fail(fmt::format("{}: the table must be a JSON object", source));

    // Filled aside and stored only after every value has passed, so a bad value leaves the earlier
    // table whole.
    Table table;
    for (const auto& [key, value] : doc.items()) {
        if (!value.is_string())
            return fail(fmt::format("{}: the value of \"{}\" must be a text, not {}", source, key,
                                    value.type_name()));
        table.emplace(key, value.get<std::string>());
    }
    // Replacing a table destroys its old texts, so a pointer from Find must not be kept across a
    // load.
    tables_.insert_or_assign(code, std::move(table));
    return {};
}

std::vector<std::string> Localisation::Languages() const {
    std::vector<std::string> codes;
    for (const auto& entry : tables_) codes.push_back(entry.first);
    return codes;
}

LocaleResult Localisation::SetLanguage(std::string_view code) {
    if (!Supports(code)) {
        log_.Warningf("Localisation.SetLanguage: no table for \"{}\", staying with \"{}\"", code,
                      language_);
        return Error(LocaleError::UnknownLanguage, fmt::format("no table for \"{}\"", code));
    }
    // The copy is made before the assignment, so code may even be a view of language_ itself.
    language_ = std::string(code);
    return {};
}

const std::string* Localisation::Find(std::string_view key) const {
    const auto table = tables_.find(language_);
    if (table == tables_.end()) return nullptr;
    const auto text = table->second.find(key);
    return text == table->second.end() ? nullptr : &text->second;
}

bool Localisation::Has(std::string_view key) const {
    return Find(key) != nullptr;
}

bool Localisation::FirstReport(Reported& reported, std::string_view key) {
    // emplace reports true only for a new pair. A key missing in both "en" and "ko" is logged once
    // for each, and loading a table again does not reset this.
    return reported.emplace(language_, std::string(key)).second;
}

std::string Localisation::Get(std::string_view key) {
    if (const std::string* text = Find(key)) return *text;
    if (FirstReport(missingReported_, key))
        log_.Warningf("Localisation.Get: missing key \"{}\" in \"{}\"", key, language_);
    return std::string(key);
}

std::string Localisation::Format(std::string_view key, std::span<const FormatArg> args) {
    // A missing key comes back as its own text and is then formatted like any other.
    std::string text = Get(key);
    FormatResult formatted = FormatText(text, args);
    if (formatted.ok()) return std::move(formatted.text);
    if (FirstReport(formatReported_, key))
        log_.Errorf("Localisation.Format: \"{}\" in \"{}\": {}", key, language_, formatted.message);
    return text;
}

}  // namespace quillet
