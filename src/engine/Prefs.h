#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

enum class PrefsError {
    None,
    WriteFailed,  ///< the new file could not be written; the old one is untouched
};

struct PrefsResult {
    PrefsError error = PrefsError::None;
    std::string message;

    bool ok() const { return error == PrefsError::None; }
};

/// The device's key/value preferences store. Each key holds either an int or a text; reading a
/// key as the other kind gives the default.
class PrefsStore {
public:
    virtual ~PrefsStore() = default;

    /// The int stored under the key, or `fallback` when the key is missing or holds a text.
    virtual std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const = 0;
    /// Stores an int, replacing whatever the key held.
    virtual void SetInt(std::string_view key, std::int32_t value) = 0;
    /// The text stored under the key, or `fallback` when the key is missing or holds an int.
    virtual std::string GetString(std::string_view key, std::string_view fallback = {}) const = 0;
    /// Stores a text, replacing whatever the key held.
    virtual void SetString(std::string_view key, std::string_view value) = 0;
    /// Whether the key holds a value of either kind.
    virtual bool Has(std::string_view key) const = 0;
    /// Removes the key; a missing key is fine.
    virtual void Delete(std::string_view key) = 0;
    /// Makes the changes durable.
    virtual PrefsResult Save() = 0;
};

}  // namespace quillet
