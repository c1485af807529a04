#pragma once

#include <functional>
#include <map>
#include <variant>

#include "engine/Prefs.h"

namespace quillet {

/// A preferences store that lives in memory only (tests, and the values of a file-backed store).
class MemoryPrefs : public PrefsStore {
public:
    using Value = std::variant<std::int32_t, std::string>;
    using Entries = std::map<std::string, Value, std::less<>>;

    MemoryPrefs() = default;
    explicit MemoryPrefs(Entries entries) : entries_(std::move(entries)) {}

    std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const override;
    void SetInt(std::string_view key, std::int32_t value) override;
    std::string GetString(std::string_view key, std::string_view fallback = {}) const override;
    void SetString(std::string_view key, std::string_view value) override;
    bool Has(std::string_view key) const override;
    void Delete(std::string_view key) override;
    PrefsResult Save() override { return {}; }

    const Entries& entries() const { return entries_; }

protected:
    /// Whether anything changed since the last MarkSaved.
    bool dirty() const { return dirty_; }
    void MarkSaved() { dirty_ = false; }
    void ReplaceAll(Entries entries);

private:
    Entries entries_;
    bool dirty_ = false;
};

}  // namespace quillet
