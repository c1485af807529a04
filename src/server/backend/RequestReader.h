#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet::backendd {

/// Typed, range-checked access to a request body. The first problem is kept as a message for
/// the InvalidParams answer ("Price must be an integer from 0 to 2147483647"); after a problem
/// every getter still returns a harmless default, so a handler reads all it needs and then
/// checks ok() once.
class RequestReader {
public:
    explicit RequestReader(const nlohmann::json& body);

    std::string Text(std::string_view key, size_t minLength, size_t maxLength);
    std::optional<std::string> OptionalText(std::string_view key, size_t maxLength);
    bool Bool(std::string_view key, bool fallback);
    int Int(std::string_view key, long long min, long long max);
    int OptionalInt(std::string_view key, int fallback, long long min, long long max);
    /// A list of texts; null or absent is none.
    std::optional<std::vector<std::string>> OptionalTextList(std::string_view key, size_t maxItems,
                                                             size_t maxLength);
    /// An object; null or absent is none (and "empty" for callers that want one).
    const nlohmann::json* OptionalObject(std::string_view key);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    void Fail(std::string message);

private:
    const nlohmann::json* Find(std::string_view key) const;

    const nlohmann::json& body_;
    std::string error_;
};

/// Length in UTF-16 code units, the unit the game counts texts in; input is valid UTF-8.
size_t Utf16Length(std::string_view utf8);
/// A display name: 3 to 25 UTF-16 units, no control characters, not only spaces.
bool IsValidDisplayName(std::string_view name);

}  // namespace quillet::backendd
