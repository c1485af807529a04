#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet::backend {

// Each request record, operation result, cloud-function argument and cloud-function answer
// describes its JSON fields once in a static Fields(s, m): names, types, ranges, what an absent
// field means. FieldWriter (the client's encoder, the server's answers) and FieldReader (the
// server's request reader, the client's answer reader) both walk that one description.

inline constexpr long long kInt32Max = std::numeric_limits<int32_t>::max();
inline constexpr long long kInt32Min = std::numeric_limits<int32_t>::min();

/// Length in UTF-16 code units, the unit the game counts texts in; input is valid UTF-8.
size_t Utf16Length(std::string_view utf8);

/// Builds the JSON object of a record.
class FieldWriter {
public:
    static constexpr bool kReading = false;

    void Text(std::string_view key, const std::string& v, size_t, size_t) { Put(key, v); }
    void OptionalText(std::string_view key, const std::optional<std::string>& v, size_t) {
        if (v) Put(key, *v);
    }
    void Bool(std::string_view key, bool v, bool /*absent*/) { Put(key, v); }
    void OptionalBool(std::string_view key, const std::optional<bool>& v) {
        if (v) Put(key, *v);
    }
    void Int(std::string_view key, int v, long long, long long) { Put(key, v); }
    void IntOr(std::string_view key, int v, long long, long long, int /*absent*/) { Put(key, v); }
    void OptionalInt(std::string_view key, const std::optional<int>& v, long long, long long) {
        if (v) Put(key, *v);
    }
    /// Written as null when there is no list: "none" means "every key".
    void TextList(std::string_view key, const std::optional<std::vector<std::string>>& v, size_t,
                  size_t) {
        Put(key, v ? nlohmann::json(*v) : nlohmann::json(nullptr));
    }
    /// Left out when empty.
    void TextIfAny(std::string_view key, const std::string& v) {
        if (!v.empty()) Put(key, v);
    }
    void Texts(std::string_view key, const std::vector<std::string>& v) { Put(key, v); }
    void TextMap(std::string_view key, const std::map<std::string, std::string>& v) { Put(key, v); }
    void IntMap(std::string_view key, const std::map<std::string, int>& v) { Put(key, v); }
    /// Any JSON object or null, carried as it is.
    void Object(std::string_view key, const nlohmann::json& v) { Put(key, v); }
    template <typename Sub>
    void Record(std::string_view key, const Sub& sub) {
        Put(key, Write(sub));
    }
    template <typename Sub>
    void OptionalRecord(std::string_view key, const std::optional<Sub>& sub) {
        if (sub) Put(key, Write(*sub));
    }
    /// An object on the wire whose fields belong to the record itself: fields(inner) walks them.
    template <typename Walk>
    void Nested(std::string_view key, Walk&& fields) {
        FieldWriter inner;
        fields(inner);
        Put(key, std::move(inner.out_));
    }
    template <typename Sub>
    void RecordList(std::string_view key, const std::vector<Sub>& list) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& sub : list) out.push_back(Write(sub));
        Put(key, std::move(out));
    }
    template <typename Sub>
    void RecordMap(std::string_view key, const std::map<std::string, Sub>& map) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [name, sub] : map) out[name] = Write(sub);
        Put(key, std::move(out));
    }
    /// A second name the answer also carries for older readers; never read.
    void Alias(std::string_view key, int v) { Put(key, v); }
    /// A rule across fields: only readers check it.
    void Check(bool, std::string_view) {}

    nlohmann::json Take() { return std::move(out_); }

private:
    template <typename Sub>
    static nlohmann::json Write(const Sub& sub) {
        FieldWriter inner;
        Sub::Fields(inner, sub);
        return std::move(inner.out_);
    }
    template <typename T>
    void Put(std::string_view key, T&& value) {
        out_[std::string(key)] = std::forward<T>(value);
    }

    nlohmann::json out_ = nlohmann::json::object();
};

/// Reads a record from a JSON object. Strict (requests): the first problem is kept as a message
/// for the InvalidParams answer ("Price must be an integer from 0 to 2147483647"), a required
/// field must be there and absent fields take the description's value. Lenient (answers): a
/// field that is absent or of another type keeps the record's default, and ranges and rules are
/// not checked. Typed (operation results): an absent field keeps the record's default, a field
/// of another type is an error naming it ("data.Catalog[2].ItemId must be a string"), ranges
/// are not checked. Null reads as absent.
class FieldReader {
public:
    static constexpr bool kReading = true;
    enum class Mode { Strict, Lenient, Typed };

    FieldReader(const nlohmann::json& body, Mode mode, std::string prefix = {});

    void Text(std::string_view key, std::string& out, size_t minLength, size_t maxLength);
    void OptionalText(std::string_view key, std::optional<std::string>& out, size_t maxLength);
    void Bool(std::string_view key, bool& out, bool absent);
    void OptionalBool(std::string_view key, std::optional<bool>& out);
    void Int(std::string_view key, int& out, long long min, long long max);
    void IntOr(std::string_view key, int& out, long long min, long long max, int absent);
    void OptionalInt(std::string_view key, std::optional<int>& out, long long min, long long max);
    void TextList(std::string_view key, std::optional<std::vector<std::string>>& out,
                  size_t maxItems, size_t maxLength);
    void TextIfAny(std::string_view key, std::string& out);
    void Texts(std::string_view key, std::vector<std::string>& out);
    void TextMap(std::string_view key, std::map<std::string, std::string>& out);
    void IntMap(std::string_view key, std::map<std::string, int>& out);
    void Object(std::string_view key, nlohmann::json& out);
    template <typename Sub>
    void Record(std::string_view key, Sub& sub) {
        static const nlohmann::json kEmpty = nlohmann::json::object();
        const nlohmann::json* v = Find(key);
        if (v && !v->is_object()) {
            if (checksTypes()) Fail(Name(key) + " must be an object");
            return;
        }
        // An absent record reads as an empty one, so its fields take their absent values.
        ReadSub(v ? *v : kEmpty, Name(key), sub);
    }
    template <typename Walk>
    void Nested(std::string_view key, Walk&& fields) {
        const nlohmann::json* v = Find(key);
        if (!v) return;
        if (!v->is_object()) {
            if (checksTypes()) Fail(Name(key) + " must be an object");
            return;
        }
        FieldReader inner(*v, mode_, Name(key) + ".");
        fields(inner);
        if (!inner.ok()) Fail(inner.error());
    }
    template <typename Sub>
    void OptionalRecord(std::string_view key, std::optional<Sub>& out) {
        const nlohmann::json* v = Find(key);
        if (!v) return;
        Sub sub{};
        if (ReadSub(*v, Name(key), sub)) out = std::move(sub);
    }
    template <typename Sub>
    void RecordList(std::string_view key, std::vector<Sub>& out) {
        const nlohmann::json* v = Find(key);
        if (!v) return;
        if (!v->is_array()) {
            if (checksTypes()) Fail(Name(key) + " must be an array");
            return;
        }
        for (size_t i = 0; i < v->size() && ok(); ++i) {
            Sub sub{};
            if (ReadSub((*v)[i], Name(key) + "[" + std::to_string(i) + "]", sub))
                out.push_back(std::move(sub));
        }
    }
    template <typename Sub>
    void RecordMap(std::string_view key, std::map<std::string, Sub>& out) {
        const nlohmann::json* v = Find(key);
        if (!v) return;
        if (!v->is_object()) {
            if (checksTypes()) Fail(Name(key) + " must be an object");
            return;
        }
        for (const auto& [name, item] : v->items()) {
            Sub sub{};
            if (ReadSub(item, Name(key) + "." + name, sub)) out[name] = std::move(sub);
            if (!ok()) return;
        }
    }
    void Alias(std::string_view, int) {}
    void Check(bool holds, std::string_view message) {
        if (strict() && ok() && !holds) Fail(prefix_ + std::string(message));
    }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    const nlohmann::json* Find(std::string_view key) const;
    bool strict() const { return mode_ == Mode::Strict; }
    /// A field of another type is an error rather than skipped.
    bool checksTypes() const { return mode_ != Mode::Lenient; }
    /// Reads a nested record; false when it is not an object or one of its fields is wrong.
    template <typename Sub>
    bool ReadSub(const nlohmann::json& v, const std::string& name, Sub& sub) {
        if (!v.is_object()) {
            if (checksTypes()) Fail(name + " must be an object");
            return false;
        }
        FieldReader inner(v, mode_, name + ".");
        Sub::Fields(inner, sub);
        if (!inner.ok()) Fail(inner.error());
        return inner.ok();
    }
    std::string Name(std::string_view key) const { return prefix_ + std::string(key); }
    void Fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
    }

    const nlohmann::json& body_;
    Mode mode_;
    std::string prefix_;
    std::string error_;
};

/// The JSON object of a record.
template <typename Record>
nlohmann::json WriteFields(const Record& record) {
    FieldWriter writer;
    Record::Fields(writer, record);
    return writer.Take();
}

/// Reads a request: none on success, else the message of the first problem.
template <typename Record>
std::optional<std::string> ReadFields(const nlohmann::json& body, Record& out) {
    FieldReader reader(body, FieldReader::Mode::Strict);
    if (!reader.ok()) return reader.error();
    Record::Fields(reader, out);
    if (!reader.ok()) return reader.error();
    return std::nullopt;
}

/// Reads an operation's result from a reply's data: none on success, else the message of the
/// first field of the wrong type.
/// `where` names the object in the message.
template <typename Record>
std::optional<std::string> ReadResultFields(const nlohmann::json& data, Record& out,
                                            const std::string& where = "data") {
    if (!data.is_object()) return where + " must be an object";
    FieldReader reader(data, FieldReader::Mode::Typed, where + ".");
    Record::Fields(reader, out);
    if (!reader.ok()) return reader.error();
    return std::nullopt;
}

/// Reads an answer leniently: what is missing or mistyped keeps the record's default.
template <typename Record>
Record ReadFieldsLeniently(const nlohmann::json& body) {
    Record out{};
    FieldReader reader(body, FieldReader::Mode::Lenient);
    Record::Fields(reader, out);
    return out;
}

}  // namespace quillet::backend
