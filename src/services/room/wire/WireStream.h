/*
 * Encodes and decodes messages as msgpack arrays by running one field description against three
 * interchangeable streams. Writing runs it through FieldCounter for the array length, then through
 * WireWriter, which appends to a WireBuffer. Reading runs it through WireReader, which takes one
 * array element per field and records a failure in a WireError. Field methods return false on
 * failure, so a description has to stop at the first false. The order of its calls is the wire
 * format, and a new kind of field needs a method of the same name in each of the three streams.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "services/room/wire/ValueCodec.h"

namespace quillet::room {

// A message describes its fields once, in a static template `Fields(stream, message)`; the three
// streams below walk that description to count, write or read the fields, so encoding and
// decoding cannot disagree. Each field carries its range or limit; the writer refuses values out
// of range as the reader does. Fields added to a message later follow `s.Later()`: a peer built
// before them does not send them, and the reader leaves them at their defaults.

/// Counts the fields of a description (the length of the message array).
class FieldCounter {
public:
    // The arguments are accepted and ignored here and in the methods below. A field counts as one
    // element whatever its size, because a vector, table or list is packed as a single nested
    // value.
    template <typename... A>
    bool Int(A&&...) {
        return Count();
    }
    template <typename... A>
    bool Enum(A&&...) {
        return Count();
    }
    template <typename... A>
    bool Double(A&&...) {
        return Count();
    }
    template <typename... A>
    bool Bool(A&&...) {
        return Count();
    }
    template <typename... A>
    bool Text(A&&...) {
        return Count();
    }
    template <typename... A>
    bool Blob(A&&...) {
        return Count();
    }
    template <typename... A>
    bool Vec3(A&&...) {
        return Count();
    }
    template <typename... A>
    bool Quat(A&&...) {
        return Count();
    }
    template <typename... A>
    bool Table(A&&...) {
        return Count();
    }
    template <typename... A>
    bool Names(A&&...) {
        return Count();
    }
    template <typename... A>
    bool Ints(A&&...) {
        return Count();
    }
    template <typename... A>
    bool List(A&&...) {
        return Count();
    }

    /// The fields from here on may be missing.
    bool Later() {
        // Only the first call has an effect: with two fields, Later(), one field, Later() and one
        // more field, required_ stays 2 while count_ ends at 4.
        if (!required_) required_ = count_;
        return true;
    }

    uint32_t count() const { return count_; }
    /// The fields every peer sends: those before the first Later().
    uint32_t required() const { return required_.value_or(count_); }

private:
    bool Count() {
        ++count_;
        // Never false, so a description that stops at the first failure is still counted to its
        // end.
        return true;
    }
    uint32_t count_ = 0;
    // Empty until Later() is called. This tells a description without later fields, where every
    // field is required, from one that calls Later() before its first field, where 0 are.
    std::optional<uint32_t> required_;
};

// The counter ignores the values, so a default-built record gives the same number as a filled one
// unless its description branches on its contents. WireReader::List relies on this when it counts
// a record before reading it.
template <typename T>
uint32_t FieldCount(const T& item) {
    FieldCounter counter;
    T::Fields(counter, item);
    return counter.count();
}

/// The fewest fields a peer may send for `item`: those written before any later addition.
template <typename T>
uint32_t RequiredFieldCount(const T& item) {
    FieldCounter counter;
    T::Fields(counter, item);
    return counter.required();
}

// Appends values in field order and refuses those beyond their limit. A refusal does not take back
// what was packed before it, such as the array header, so after a false the buffer holds an
// incomplete message that the caller has to discard. The buffer and the limits are held by
// reference and must outlive the writer.
class WireWriter {
public:
    WireWriter(WireBuffer& out, const WireLimits& limits) : out_(out), pk_(out), limits_(limits) {}

    bool Later() { return true; }  // a writer sends every field

    bool Int(int32_t v, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) {
        if (v < lo || v > hi) return false;
        pk_.pack_int32(v);
        return true;
    }
    template <typename E>
    bool Enum(E v, int32_t count) {
        // The count is exclusive: with a count of 3 the values 0, 1 and 2 pass and 3 is refused.
        return Int(static_cast<int32_t>(v), 0, count - 1);
    }
    bool Double(double v) {
        // Goes to the buffer directly, not through pk_. Both append to the same buffer, so the
        // order of the calls alone keeps the fields in place.
        WriteDouble(out_, v);
        return true;
    }
    bool Bool(bool v) {
        if (v) {
            pk_.pack_true();
        } else {
            pk_.pack_false();
        }
        return true;
    }
    bool Text(std::string_view v, size_t maxBytes) {
        // Checked before the size is narrowed to 32 bits for the header below.
        if (v.size() > maxBytes) return false;
        pk_.pack_str(static_cast<uint32_t>(v.size()));
        pk_.pack_str_body(v.data(), static_cast<uint32_t>(v.size()));
        return true;
    }
    bool Blob(std::span<const uint8_t> v, size_t maxBytes) {
        if (v.size() > maxBytes) return false;
        pk_.pack_bin(static_cast<uint32_t>(v.size()));
        pk_.pack_bin_body(reinterpret_cast<const char*>(v.data()), static_cast<uint32_t>(v.size()));
        return true;
    }
    bool Vec3(const Vector3& v) {
        pk_.pack_array(3);
        WriteFloat(out_, v.x);
        WriteFloat(out_, v.y);
        WriteFloat(out_, v.z);
        return true;
    }
    bool Quat(const Quaternion& q) {
        pk_.pack_array(4);
        WriteFloat(out_, q.x);
        WriteFloat(out_, q.y);
        WriteFloat(out_, q.z);
        WriteFloat(out_, q.w);
        return true;
    }
    bool Table(const PropertyTable& t) {
        if (t.size() > limits_.maxCount) return false;
        EncodeTable(pk_, out_, t);
        return true;
    }
    bool Names(const std::vector<std::string>& names, size_t maxCount, size_t maxBytes) {
        if (names.size() > maxCount) return false;
        // The header promises this many elements, so a name refused in the loop leaves the array
        // short and the whole message unusable.
        pk_.pack_array(static_cast<uint32_t>(names.size()));
        for (const auto& name : names) {
            if (!Text(name, maxBytes)) return false;
        }
        return true;
    }
    bool Ints(const std::vector<int32_t>& values, size_t maxCount) {
        if (values.size() > maxCount) return false;
        pk_.pack_array(static_cast<uint32_t>(values.size()));
        for (int32_t v : values) pk_.pack_int32(v);
        return true;
    }
    /// A list of records, each written as an array of its own fields.
    template <typename T>
    bool List(const std::vector<T>& items, size_t maxCount) {
        if (items.size() > maxCount) return false;
        pk_.pack_array(static_cast<uint32_t>(items.size()));
        for (const auto& item : items) {
            // Each record carries its own length, which the reader compares with its own count
            // before it reads any field.
            pk_.pack_array(FieldCount(item));
            // The record is written by this same writer, so a record may itself contain lists.
            if (!T::Fields(*this, item)) return false;
        }
        return true;
    }

    /// Writes a whole message: [type, fields...].
    template <typename M>
    bool Message(const M& message) {
        // The type takes the first slot: a message with four fields becomes an array of 5.
        pk_.pack_array(1 + FieldCount(message));
        pk_.pack_int32(static_cast<int32_t>(M::kType));
        return M::Fields(*this, message);
    }

private:
    WireBuffer& out_;
    Packer pk_;
    const WireLimits& limits_;
};

/// Reads fields from the elements of one msgpack array, in order. Texts and byte strings read into
/// string_view and span point into the decoded buffer.
class WireReader {
public:
    // Nothing is copied: the elements, the limits and the error must outlive the reader. Reading
    // starts at items[0].
    WireReader(const msgpack::object* items, uint32_t count, const WireLimits& limits,
               WireError& error)
        : items_(items), count_(count), limits_(limits), error_(error) {}

    /// The fields from here on may be missing: an absent one keeps its default.
    bool Later() {
        // Stays set for the rest of this reader, so from here on running out of elements is no
        // longer an error.
        later_ = true;
        return true;
    }

    bool Int(int32_t& v, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) {
        // Has to come before Next(), which would record a missing field as a failure.
        if (Absent()) return true;
        const msgpack::object* o = Next();
        if (!o) return false;
        if (o->type == msgpack::type::POSITIVE_INTEGER) {
            // The unsigned value is compared with INT32_MAX first, because the casts after it are
            // only meaningful for small values: 18446744073709551615 cast to int64_t is -1, which
            // would pass a range that allows negatives.
            if (o->via.u64 > static_cast<uint64_t>(INT32_MAX) ||
                static_cast<int64_t>(o->via.u64) > hi || static_cast<int64_t>(o->via.u64) < lo) {
                return Fail(WireErrorCode::OutOfRange,
                            fmt::format("{} not in [{}, {}]", o->via.u64, lo, hi));
            }
            v = static_cast<int32_t>(o->via.u64);
            return true;
        }
        if (o->type == msgpack::type::NEGATIVE_INTEGER) {
            // Both bounds are 32-bit, so a value that passes also fits the cast below.
            if (o->via.i64 < lo || o->via.i64 > hi) {
                return Fail(WireErrorCode::OutOfRange,
                            fmt::format("{} not in [{}, {}]", o->via.i64, lo, hi));
            }
            v = static_cast<int32_t>(o->via.i64);
            return true;
        }
        return Fail(WireErrorCode::WrongType, "integer expected");
    }
    template <typename E>
    bool Enum(E& v, int32_t count) {
        // Int() also returns true for an absent field but would leave raw at 0, and the cast below
        // would then replace the default with enumerator 0.
        if (Absent()) return true;
        int32_t raw = 0;
        if (!Int(raw, 0, count - 1)) return false;
        v = static_cast<E>(raw);
        return true;
    }
    bool Double(double& v) {
        if (Absent()) return true;
        const msgpack::object* o = Next();
        if (!o) return false;
        // No conversion between number types: an integer or a 32-bit float is refused here even if
        // its value would fit.
        if (o->type != msgpack::type::FLOAT64)
            return Fail(WireErrorCode::WrongType, "double expected");
        if (!std::isfinite(o->via.f64)) return Fail(WireErrorCode::OutOfRange, "double not finite");
        v = o->via.f64;
        return true;
    }
    bool Bool(bool& v) {
        if (Absent()) return true;
        const msgpack::object* o = Next();
        if (!o) return false;
        if (o->type != msgpack::type::BOOLEAN)
            return Fail(WireErrorCode::WrongType, "bool expected");
        v = o->via.boolean;
        return true;
    }
    bool Text(std::string_view& v, size_t maxBytes) {
        if (Absent()) return true;
        const msgpack::object* o = Next();
        if (!o) return false;
        if (o->type != msgpack::type::STR) return Fail(WireErrorCode::WrongType, "text expected");
        if (o->via.str.size > maxBytes) {
            return Fail(WireErrorCode::TextTooLong,
                        fmt::format("text of {} bytes, at most {}", o->via.str.size, maxBytes));
        }
        v = std::string_view(o->via.str.ptr, o->via.str.size);
        return true;
    }
    bool Text(std::string& v, size_t maxBytes) {
        // Without this check the view overload would succeed with an empty view, and assign()
        // would wipe the default text.
        if (Absent()) return true;
        std::string_view view;
        if (!Text(view, maxBytes)) return false;
        v.assign(view);
        return true;
    }
    bool Blob(std::span<const uint8_t>& v, size_t maxBytes) {
        if (Absent()) return true;
        const msgpack::object* o = Next();
        if (!o) return false;
        if (o->type != msgpack::type::BIN) return Fail(WireErrorCode::WrongType, "bytes expected");
        if (o->via.bin.size > maxBytes) {
            return Fail(WireErrorCode::TextTooLong,
                        fmt::format("{} bytes, at most {}", o->via.bin.size, maxBytes));
        }
        v = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(o->via.bin.ptr),
                                     o->via.bin.size);
        return true;
    }
    bool Vec3(Vector3& v) {
        if (Absent()) return true;
        float f[3];
        // Read into a local array first, so a bad component leaves the caller's vector unchanged.
        if (!Floats(f, 3)) return false;
        v = Vector3{f[0], f[1], f[2]};
        return true;
    }
    bool Quat(Quaternion& q) {
        if (Absent()) return true;
        float f[4];
        if (!Floats(f, 4)) return false;
        q = Quaternion{f[0], f[1], f[2], f[3]};
        return true;
    }
    bool Table(PropertyTable& t) {
        if (Absent()) return true;
        const msgpack::object* o = Next();
        if (!o) return false;
        // The decoder reports into the shared error_, and Where() adds the position of this field
        // if the detail does not start with one yet.
        if (!DecodeTable(*o, t, limits_, error_)) return Where();
        return true;
    }
    bool Names(std::vector<std::string>& names, size_t maxCount, size_t maxBytes) {
        if (Absent()) return true;
        const msgpack::object* o = Next();
        if (!o) return false;
        if (o->type != msgpack::type::ARRAY)
            return Fail(WireErrorCode::WrongType, "text list expected");
        // Tested before assign() below, so the length stated in the message cannot cause a larger
        // allocation than maxCount allows.
        if (o->via.array.size > maxCount) return Fail(WireErrorCode::TooMany, "text list too long");
        // The elements are read as the fields of a nested reader that shares error_. If the second
        // name is too long, the detail starts with "field 2", its place in the list, and the outer
        // Where() keeps that.
        WireReader sub(o->via.array.ptr, o->via.array.size, limits_, error_);
        names.assign(o->via.array.size, std::string());
        for (auto& name : names) {
            if (!sub.Text(name, maxBytes)) return Where();
        }
        return true;
    }
    bool Ints(std::vector<int32_t>& values, size_t maxCount) {
        if (Absent()) return true;
        const msgpack::object* o = Next();
        if (!o) return false;
        if (o->type != msgpack::type::ARRAY)
            return Fail(WireErrorCode::WrongType, "int list expected");
        if (o->via.array.size > maxCount) return Fail(WireErrorCode::TooMany, "int list too long");
        WireReader sub(o->via.array.ptr, o->via.array.size, limits_, error_);
        values.assign(o->via.array.size, 0);
        for (auto& v : values) {
            if (!sub.Int(v)) return Where();
        }
        return true;
    }
    template <typename T>
    bool List(std::vector<T>& items, size_t maxCount) {
        if (Absent()) return true;
        const msgpack::object* o = Next();
        if (!o) return false;
        if (o->type != msgpack::type::ARRAY) return Fail(WireErrorCode::WrongType, "list expected");
        if (o->via.array.size > maxCount) return Fail(WireErrorCode::TooMany, "list too long");
        // Records start from their defaults, and the count below is taken from such a default
        // record.
        items.assign(o->via.array.size, T{});
        for (uint32_t i = 0; i < o->via.array.size; ++i) {
            const msgpack::object& record = o->via.array.ptr[i];
            // The length must equal the full count, not just the required one, so Later() does not
            // make fields of a list record optional.
            if (record.type != msgpack::type::ARRAY ||
                record.via.array.size != FieldCount(items[i])) {
                return Fail(WireErrorCode::WrongFieldCount, "record of another shape");
            }
            WireReader sub(record.via.array.ptr, record.via.array.size, limits_, error_);
            if (!T::Fields(sub, items[i])) return Where();
        }
        return true;
    }

    // False while elements are left over, which is how a caller notices surplus fields. Absent
    // later fields do not advance next_, so a shorter message from an older peer still counts as
    // done.
    bool done() const { return next_ == count_; }

private:
    // A field after Later() that the peer did not send: it keeps its default.
    bool Absent() const { return later_ && next_ >= count_; }
    const msgpack::object* Next() {
        if (next_ >= count_) {
            Fail(WireErrorCode::WrongFieldCount, "missing field");
            return nullptr;
        }
        // Moves on even if the caller then refuses the value, so next_ is the 1-based number of
        // the element just taken, the number Where() reports.
        return &items_[next_++];
    }
    bool Floats(float* out, uint32_t n) {
        const msgpack::object* o = Next();
        if (!o) return false;
        if (o->type != msgpack::type::ARRAY || o->via.array.size != n) {
            return Fail(WireErrorCode::WrongType, fmt::format("{} floats expected", n));
        }
        for (uint32_t i = 0; i < n; ++i) {
            const msgpack::object& f = o->via.array.ptr[i];
            if (f.type != msgpack::type::FLOAT32)
                return Fail(WireErrorCode::WrongType, "float expected");
            if (!std::isfinite(f.via.f64))
                return Fail(WireErrorCode::OutOfRange, "float not finite");
            // msgpack keeps a 32-bit float widened in f64, so casting it back loses nothing.
            out[i] = static_cast<float>(f.via.f64);
        }
        return true;
    }
    // Returns false through Where(), so callers can record the error and leave in one statement.
    bool Fail(WireErrorCode code, std::string detail) {
        error_.code = code;
        error_.detail = std::move(detail);
        return Where();
    }
    // Prefixes the error with the field it happened in (once, at the innermost level).
    bool Where() {
        // Searching backwards from position 0 only tests the start of the text. Details must
        // therefore not begin with "field " themselves, or they would get no number.
        if (error_.detail.rfind("field ", 0) != 0) {
            error_.detail = fmt::format("field {}: {}", next_, error_.detail);
        }
        return false;
    }

    const msgpack::object* items_;
    uint32_t count_;
    uint32_t next_ = 0;
    bool later_ = false;
    const WireLimits& limits_;
    WireError& error_;
};

}  // namespace quillet::room
