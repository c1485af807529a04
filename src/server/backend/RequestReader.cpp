/*
 * Reads fields out of a JSON body and records the first failure as text instead of throwing. The
 * getters look keys up through Find, check type and range, and report through Fail, so one error
 * string is shared by the whole reader. A getter's default is therefore meaningful only while ok()
 * holds. The free functions at the end measure and vet UTF-8 text, and Text and OptionalTextList
 * use the same UTF-16 measure for their limits.
 */
#include "server/backend/RequestReader.h"

namespace quillet::backendd {

using nlohmann::json;

// Only a reference to the body is kept, so the JSON value must outlive the reader and any pointer
// OptionalObject returns.
RequestReader::RequestReader(const json& body) : body_(body) {
    if (!body_.is_object()) Fail("the request body must be a JSON object");
}

void RequestReader::Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
}

const json* RequestReader::Find(std::string_view key) const {
    if (!body_.is_object()) return nullptr;
    auto it = body_.find(key);
    // An explicit null is treated like a missing key, so required getters answer "is required" for
    // it and optional ones take their default.
    if (it == body_.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string RequestReader::Text(std::string_view key, size_t minLength, size_t maxLength) {
    const json* v = Find(key);
    if (!v) {
        Fail(std::string(key) + " is required");
        return {};
    }
    if (!v->is_string()) {
        Fail(std::string(key) + " must be a string");
        return {};
    }
    const auto& text = v->get_ref<const std::string&>();
    const size_t length = Utf16Length(text);
    if (length < minLength || length > maxLength) {
        Fail(std::string(key) + " must be " + std::to_string(minLength) + " to " +
             std::to_string(maxLength) + " characters long");
        return {};
    }
    return text;
}

std::optional<std::string> RequestReader::OptionalText(std::string_view key, size_t maxLength) {
    if (!Find(key)) return std::nullopt;
    std::string text = Text(key, 0, maxLength);
    // ok() covers the whole reader, so an earlier failure on another key also gives none here,
    // even if this text is fine.
    if (!ok()) return std::nullopt;
    return text;
}

bool RequestReader::Bool(std::string_view key, bool fallback) {
    const json* v = Find(key);
    if (!v) return fallback;
    if (!v->is_boolean()) {
        Fail(std::string(key) + " must be a boolean");
        return fallback;
    }
    return v->get<bool>();
}

int RequestReader::Int(std::string_view key, long long min, long long max) {
    const json* v = Find(key);
    if (!v) {
        Fail(std::string(key) + " is required");
        return static_cast<int>(min);
    }
    // The type test comes first because get would convert a fraction silently. The unsigned test
    // catches values beyond long long: 18446744073709551615 reads as -1, which would pass a range
    // of -5 to 10.
    if (!v->is_number_integer() || v->get<long long>() < min || v->get<long long>() > max ||
        (v->is_number_unsigned() &&
         v->get<unsigned long long>() > static_cast<unsigned long long>(max))) {
        Fail(std::string(key) + " must be an integer from " + std::to_string(min) + " to " +
             std::to_string(max));
        return static_cast<int>(min);
    }
    return static_cast<int>(v->get<long long>());
}

int RequestReader::OptionalInt(std::string_view key, int fallback, long long min, long long max) {
    if (!Find(key)) return fallback;
    const int value = Int(key, min, max);
    return ok() ? value : fallback;
}

std::optional<std::vector<std::string>> RequestReader::OptionalTextList(std::string_view key,
                                                                        size_t maxItems,
                                                                        size_t maxLength) {
    const json* v = Find(key);
    if (!v) return std::nullopt;
    // The item count is checked before any item is measured, which bounds the work. An empty array
    // gives an empty list, distinct from none.
    if (!v->is_array() || v->size() > maxItems) {
        Fail(std::string(key) + " must be a list of at most " + std::to_string(maxItems) +
             " strings");
        return std::nullopt;
    }
    std::vector<std::string> out;
    for (const auto& item : *v) {
        if (!item.is_string() || Utf16Length(item.get_ref<const std::string&>()) > maxLength) {
            Fail(std::string(key) + " must hold strings of at most " + std::to_string(maxLength) +
                 " characters");
            return std::nullopt;
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Null stands for both an absent key and a wrong type; only ok() tells them apart.
const json* RequestReader::OptionalObject(std::string_view key) {
    const json* v = Find(key);
    if (!v) return nullptr;
    if (!v->is_object()) {
        Fail(std::string(key) + " must be an object");
        return nullptr;
    }
    return v;
}

// Counts lead bytes only, so "é" (C3 A9) is 1 unit and a four-byte emoji is 2.
size_t Utf16Length(std::string_view utf8) {
    size_t units = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += c >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs
    }
    return units;
}

bool IsValidDisplayName(std::string_view name) {
    const size_t length = Utf16Length(name);
    if (length < 3 || length > 25) return false;
    bool visible = false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // Bytes below 0x80 never occur inside a multi-byte UTF-8 sequence, so a bytewise test
        // cannot reject part of another character.
        if (c < 0x20 || c == 0x7F) return false;
        // C1 controls (U+0080..U+009F) are encoded C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0)
            return false;
        // Three spaces pass the length test but leave this flag unset, so the name is refused.
        if (c != ' ') visible = true;
    }
    return visible;
}

}  // namespace quillet::backendd
