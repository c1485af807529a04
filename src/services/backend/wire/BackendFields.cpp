/*
 * Reads named fields out of a JSON object into typed variables, with three degrees of tolerance.
 * Strict mode enforces presence, lengths and ranges, typed mode accepts missing fields but not
 * wrong types, and lenient mode skips what it cannot use. Methods report problems through Fail and
 * return nothing, so a caller reads its fields one after another and checks the outcome
 * afterwards. A null value counts as missing everywhere, because every method looks its field up
 * through Find.
 */
#include "services/backend/wire/BackendFields.h"

#include <algorithm>
#include <limits>

namespace quillet::backend {

using nlohmann::json;

// Counts UTF-16 units without converting. For "aé😀" the lead bytes give 1 + 1 + 2 = 4, although
// the text takes 7 bytes. The input is not validated as UTF-8.
size_t Utf16Length(std::string_view utf8) {
    size_t units = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += c >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs
    }
    return units;
}

namespace {

// Accepts only integers that fit 32 bits; 2147483648 and 3.0 both give an empty optional.
std::optional<int> Int32(const json& v) {
    // Unsigned values are compared as unsigned first: read as long long, one above the signed
    // 64-bit range would wrap to a negative number.
    if (v.is_number_unsigned()) {
        if (v.get<unsigned long long>() > static_cast<unsigned long long>(kInt32Max))
            return std::nullopt;
        return static_cast<int>(v.get<unsigned long long>());
    }
    if (!v.is_number_integer()) return std::nullopt;
    const long long wide = v.get<long long>();
    if (wide < kInt32Min || wide > kInt32Max) return std::nullopt;
    return static_cast<int>(wide);
}

}  // namespace

FieldReader::FieldReader(const json& body, Mode mode, std::string prefix)
    : body_(body), mode_(mode), prefix_(std::move(prefix)) {
    if (!body_.is_object() && strict()) Fail("the request body must be a JSON object");
    // The prefix ends in one separator character, which is cut off for the message: "item." gives
    // "item must be an object". An empty prefix stands for the top level and reads as "data".
    if (!body_.is_object() && mode_ == Mode::Typed)
        Fail((prefix_.empty() ? std::string("data") : prefix_.substr(0, prefix_.size() - 1)) +
             " must be an object");
}

// The pointer leads into the body, so it is valid only while the body is. A body that is not an
// object simply has no fields.
const json* FieldReader::Find(std::string_view key) const {
    if (!body_.is_object()) return nullptr;
    auto it = body_.find(key);
    if (it == body_.end() || it->is_null()) return nullptr;
    return &*it;
}

// Only strict mode demands the field and checks its length, in UTF-16 units with both limits
// included. On every failure, out keeps its old value.
void FieldReader::Text(std::string_view key, std::string& out, size_t minLength, size_t maxLength) {
    const json* v = Find(key);
    if (!v) {
        if (strict()) Fail(Name(key) + " is required");
        return;
    }
    if (!v->is_string()) {
        if (checksTypes()) Fail(Name(key) + " must be a string");
        return;
    }
    const auto& text = v->get_ref<const std::string&>();
    if (strict()) {
        const size_t length = Utf16Length(text);
        if (length < minLength || length > maxLength) {
            Fail(Name(key) + " must be " + std::to_string(minLength) + " to " +
                 std::to_string(maxLength) + " characters long");
            return;
        }
    }
    out = text;
}

void FieldReader::OptionalText(std::string_view key, std::optional<std::string>& out,
                               size_t maxLength) {
    if (!Find(key)) return;
    std::string text;
    // Text returns nothing, so success is judged by ok() before and after. Lenient mode skips a
    // wrong type without failing, hence the extra string test; otherwise out would become an empty
    // text.
    const bool before = ok();
    Text(key, text, 0, maxLength);
    if (before && ok() && Find(key)->is_string()) out = std::move(text);
}

// The absent value applies in strict mode only. In the other modes a missing field leaves out as
// the record initialised it.
void FieldReader::Bool(std::string_view key, bool& out, bool absent) {
    const json* v = Find(key);
    if (!v) {
        if (strict()) out = absent;
        return;
    }
    if (!v->is_boolean()) {
        if (checksTypes()) Fail(Name(key) + " must be a boolean");
        return;
    }
    out = v->get<bool>();
}

void FieldReader::OptionalBool(std::string_view key, std::optional<bool>& out) {
    if (!Find(key)) return;
    bool value = false;
    const bool before = ok();
    Bool(key, value, false);
    if (before && ok() && Find(key)->is_boolean()) out = value;
}

// Only strict mode uses min and max. They must lie within the range of int, since the accepted
// value is narrowed to it at the end.
void FieldReader::Int(std::string_view key, int& out, long long min, long long max) {
    const json* v = Find(key);
    if (!v) {
        if (strict()) Fail(Name(key) + " is required");
        return;
    }
    if (mode_ == Mode::Typed) {
        // Results: any 32-bit integer.
        if (auto n = Int32(*v))
            out = *n;
        else
            Fail(Name(key) + " must be a 32-bit integer");
        return;
    }
    if (!strict()) {
        // Answers: any integer, clamped into 32 bits.
        if (v->is_number_integer()) {
            // Unsigned values are capped before the cast to signed, so a huge one cannot turn
            // negative. 5000000000 becomes 2147483647, and -5000000000 becomes -2147483648.
            const long long wide =
                v->is_number_unsigned()
                    ? static_cast<long long>(std::min<unsigned long long>(
                          v->get<unsigned long long>(), static_cast<unsigned long long>(kInt32Max)))
                    : v->get<long long>();
            out = static_cast<int>(std::clamp(wide, kInt32Min, kInt32Max));
        }
        return;
    }
    // The separate unsigned comparison catches values that wrap when read as long long:
    // 18446744073709551615 would read as -1 and could pass a negative min.
    if (!v->is_number_integer() || v->get<long long>() < min || v->get<long long>() > max ||
        (v->is_number_unsigned() &&
         v->get<unsigned long long>() > static_cast<unsigned long long>(max))) {
        Fail(Name(key) + " must be an integer from " + std::to_string(min) + " to " +
             std::to_string(max));
        return;
    }
    out = static_cast<int>(v->get<long long>());
}

void FieldReader::IntOr(std::string_view key, int& out, long long min, long long max, int absent) {
    if (!Find(key)) {
        if (strict()) out = absent;
        return;
    }
    Int(key, out, min, max);
}

void FieldReader::OptionalInt(std::string_view key, std::optional<int>& out, long long min,
                              long long max) {
    const json* v = Find(key);
    // Int ignores a wrong type in lenient mode without failing, so without this test out would be
    // set to 0 for a field that held no integer.
    if (!v || (mode_ == Mode::Lenient && !v->is_number_integer())) return;
    int value = 0;
    const bool before = ok();
    Int(key, value, min, max);
    if (before && ok()) out = value;
}

// An empty array gives an empty list, while a missing field leaves out unset. Outside strict mode
// a value that is not an array is ignored and items that are not strings are skipped.
void FieldReader::TextList(std::string_view key, std::optional<std::vector<std::string>>& out,
                           size_t maxItems, size_t maxLength) {
    const json* v = Find(key);
    if (!v) return;
    if (!v->is_array() || (strict() && v->size() > maxItems)) {
        if (strict())
            Fail(Name(key) + " must be a list of at most " + std::to_string(maxItems) + " strings");
        return;
    }
    // Collected aside, so a failure at a later item does not leave half a list in out.
    std::vector<std::string> list;
    for (const auto& item : *v) {
        if (!item.is_string() ||
            (strict() && Utf16Length(item.get_ref<const std::string&>()) > maxLength)) {
            if (!strict()) continue;
            Fail(Name(key) + " must hold strings of at most " + std::to_string(maxLength) +
                 " characters");
            return;
        }
        list.push_back(item.get<std::string>());
    }
    out = std::move(list);
}

// For text that may be missing even in strict mode; the limits passed on accept any length.
void FieldReader::TextIfAny(std::string_view key, std::string& out) {
    if (Find(key)) Text(key, out, 0, std::numeric_limits<size_t>::max());
}

// Appends to whatever out already holds. When an item of the wrong type fails the read, the
// strings before it have already been added.
void FieldReader::Texts(std::string_view key, std::vector<std::string>& out) {
    const json* v = Find(key);
    if (!v) return;
    if (!v->is_array()) {
        if (checksTypes()) Fail(Name(key) + " must be an array");
        return;
    }
    for (const auto& item : *v) {
        if (item.is_string())
            out.push_back(item.get<std::string>());
        else if (checksTypes())
            return Fail(Name(key) + " must be an array of strings");
    }
}

// Entries are merged into out, replacing those with the same name and keeping the rest.
void FieldReader::TextMap(std::string_view key, std::map<std::string, std::string>& out) {
    const json* v = Find(key);
    if (!v) return;
    if (!v->is_object()) {
        if (checksTypes()) Fail(Name(key) + " must be an object");
        return;
    }
    for (const auto& [name, value] : v->items()) {
        if (value.is_string())
            out[name] = value.get<std::string>();
        else if (checksTypes())
            return Fail(Name(key) + " must be an object of strings");
    }
}

// Values that do not fit 32 bits are treated like wrong types, not clamped as Int does in lenient
// mode. The message names the entry as well as the field.
void FieldReader::IntMap(std::string_view key, std::map<std::string, int>& out) {
    const json* v = Find(key);
    if (!v) return;
    if (!v->is_object()) {
        if (checksTypes()) Fail(Name(key) + " must be an object");
        return;
    }
    for (const auto& [name, value] : v->items()) {
        if (auto n = Int32(value))
            out[name] = *n;
        else if (checksTypes())
            return Fail(Name(key) + "." + name + " must be a 32-bit integer");
    }
}

// Copies the whole object without looking inside, so the caller must check its contents.
void FieldReader::Object(std::string_view key, json& out) {
    const json* v = Find(key);
    if (!v) return;
    if (!v->is_object()) {
        if (checksTypes()) Fail(Name(key) + " must be an object");
        return;
    }
    out = *v;
}

}  // namespace quillet::backend
