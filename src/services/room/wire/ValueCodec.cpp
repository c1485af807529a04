/*
 * Encodes typed values, value arrays and property tables as msgpack and reads them back within the
 * bounds of WireLimits. Incoming bytes go through ParseObject, which builds an object tree in a
 * msgpack zone while text and byte arrays still point into the input. Walk then descends that tree
 * and checks tags, payload types, sizes, depth and keys. Decoding and pure checking share Walk, so
 * both accept the same input. Failures return false and leave the reason in a WireError. The size
 * functions at the end repeat the encoder's arithmetic and have to change together with it.
 */
#include "services/room/wire/ValueCodec.h"

#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace quillet::room {
namespace {

using Type = msgpack::type::object_type;

// Returns false in every case, so a caller can record the error and leave in one statement.
bool Fail(WireError& error, WireErrorCode code, std::string detail) {
    error.code = code;
    error.detail = std::move(detail);
    return false;
}

// Accepts an integer that fits 32 bits and leaves `out` alone otherwise. msgpack keeps
// non-negative numbers in u64 and negative ones in i64, so each sign needs its own bound:
// 2147483648 is refused, -2147483648 is accepted. False can mean a wrong type or a number out of
// range; callers that care must look at the type themselves.
bool ReadInt(const msgpack::object& o, int32_t& out) {
    if (o.type == Type::POSITIVE_INTEGER) {
        if (o.via.u64 > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
        out = static_cast<int32_t>(o.via.u64);
        return true;
    }
    if (o.type == Type::NEGATIVE_INTEGER) {
        if (o.via.i64 < std::numeric_limits<int32_t>::min()) return false;
        out = static_cast<int32_t>(o.via.i64);
        return true;
    }
    return false;
}

bool ReadFloat(const msgpack::object& o, float& out, WireError& error) {
    // An integer or a 64-bit float is refused even if its value would fit, which keeps the type
    // that was written.
    if (o.type != Type::FLOAT32) return Fail(error, WireErrorCode::WrongType, "float expected");
    if (!std::isfinite(o.via.f64))
        return Fail(error, WireErrorCode::OutOfRange, "float not finite");
    // msgpack stores a 32-bit float widened to double in via.f64, so narrowing it again loses
    // nothing.
    out = static_cast<float>(o.via.f64);
    return true;
}

// Compares parsed keys rather than their bytes, so the number 5 sent in a one-byte form equals 5
// sent in a longer form. Key types other than text and integer compare as different; Walk refuses
// them later as a payload that does not fit.
bool SameKey(const msgpack::object& a, const msgpack::object& b) {
    if (a.type != b.type) return false;
    if (a.type == Type::STR) {
        return std::string_view(a.via.str.ptr, a.via.str.size) ==
               std::string_view(b.via.str.ptr, b.via.str.size);
    }
    if (a.type == Type::POSITIVE_INTEGER) return a.via.u64 == b.via.u64;
    if (a.type == Type::NEGATIVE_INTEGER) return a.via.i64 == b.via.i64;
    return false;
}

// One walker for decoding and for checking: Build selects whether values are produced.
template <bool Build>
bool Walk(const msgpack::object& o, Value* out, const WireLimits& limits, int depth,
          WireError& error) {
    // The top value has depth 1 and each container adds one. With a limit of 2, an array may hold
    // plain values, but an array inside it may not hold items, since those would have depth 3. The
    // test comes first, so it also bounds the recursion of this function.
    if (depth > limits.maxValueDepth) {
        return Fail(error, WireErrorCode::TooDeep,
                    fmt::format("value nested deeper than {}", limits.maxValueDepth));
    }
    if (o.type != Type::ARRAY || o.via.array.size != 2) {
        return Fail(error, WireErrorCode::WrongType, "value must be [tag, payload]");
    }
    int32_t tag = -1;
    // The range test must precede the casts to ValueType below: tags 0 to 11 pass, 12 and above do
    // not.
    if (!ReadInt(o.via.array.ptr[0], tag) || tag < 0 || tag >= kValueTypeCount) {
        return Fail(error, WireErrorCode::WrongType, "unknown value tag");
    }
    const msgpack::object& p = o.via.array.ptr[1];
    auto wrongPayload = [&] {
        return Fail(
            error, WireErrorCode::WrongType,
            fmt::format("payload does not fit tag {}", ValueTypeName(static_cast<ValueType>(tag))));
    };
    switch (static_cast<ValueType>(tag)) {
        case ValueType::Null:
            if (p.type != Type::NIL) return wrongPayload();
            if constexpr (Build) *out = Value();
            return true;
        case ValueType::Int: {
            int32_t v = 0;
            if (!ReadInt(p, v)) {
                // ReadInt gives one answer for two problems, so they are separated here:
                // 3000000000 is out of range, while a text is a payload of the wrong type.
                if (p.type == Type::POSITIVE_INTEGER || p.type == Type::NEGATIVE_INTEGER) {
                    return Fail(error, WireErrorCode::OutOfRange, "int outside 32 bits");
                }
                return wrongPayload();
            }
            if constexpr (Build) *out = Value(v);
            return true;
        }
        case ValueType::Float: {
            float v = 0;
            if (!ReadFloat(p, v, error)) return false;
            if constexpr (Build) *out = Value(v);
            return true;
        }
        case ValueType::Double:
            if (p.type != Type::FLOAT64) return wrongPayload();
            if (!std::isfinite(p.via.f64)) {
                return Fail(error, WireErrorCode::OutOfRange, "double not finite");
            }
            if constexpr (Build) *out = Value(p.via.f64);
            return true;
        case ValueType::Bool:
            if (p.type != Type::BOOLEAN) return wrongPayload();
            if constexpr (Build) *out = Value(p.via.boolean);
            return true;
        case ValueType::Text:
            if (p.type != Type::STR) return wrongPayload();
            // The parser lets through the larger of the text and filter limits, so the exact limit
            // for a text value has to be applied here.
            if (p.via.str.size > limits.maxTextBytes) {
                return Fail(error, WireErrorCode::TextTooLong,
                            fmt::format("text of {} bytes, at most {}", p.via.str.size,
                                        limits.maxTextBytes));
            }
            if constexpr (Build) *out = Value(std::string(p.via.str.ptr, p.via.str.size));
            return true;
        case ValueType::Vector3:
        case ValueType::Quaternion: {
            const bool isVector = tag == static_cast<int32_t>(ValueType::Vector3);
            const uint32_t n = isVector ? 3 : 4;
            if (p.type != Type::ARRAY || p.via.array.size != n) return wrongPayload();
            // One buffer serves both types. A vector reads three floats and ignores the fourth
            // slot; a quaternion overwrites all four.
            float f[4] = {0, 0, 0, 1};
            for (uint32_t i = 0; i < n; ++i) {
                if (!ReadFloat(p.via.array.ptr[i], f[i], error)) return false;
            }
            if constexpr (Build) {
                if (isVector) {
                    *out = Value(Vector3{f[0], f[1], f[2]});
                } else {
                    *out = Value(Quaternion{f[0], f[1], f[2], f[3]});
                }
            }
            return true;
        }
        case ValueType::Bytes:
            if (p.type != Type::BIN) return wrongPayload();
            if (p.via.bin.size > limits.maxBytesValue) {
                return Fail(error, WireErrorCode::TextTooLong,
                            fmt::format("byte array of {} bytes, at most {}", p.via.bin.size,
                                        limits.maxBytesValue));
            }
            // The bytes are copied, so the finished value does not depend on the input buffer
            // staying alive.
            if constexpr (Build) {
                const auto* b = reinterpret_cast<const uint8_t*>(p.via.bin.ptr);
                *out = Value(Bytes(b, b + p.via.bin.size));
            }
            return true;
        case ValueType::Array: {
            if (p.type != Type::ARRAY) return wrongPayload();
            if (p.via.array.size > limits.maxCount) {
                return Fail(
                    error, WireErrorCode::TooMany,
                    fmt::format("array of {}, at most {}", p.via.array.size, limits.maxCount));
            }
            // Items are collected in a local and moved to `out` at the end, so a failure halfway
            // leaves `out` as it was. When only checking, the vector stays empty, which is why its
            // elements must not be addressed then.
            ValueArray items;
            if constexpr (Build) items.resize(p.via.array.size);
            for (uint32_t i = 0; i < p.via.array.size; ++i) {
                if (!Walk<Build>(p.via.array.ptr[i], Build ? &items[i] : nullptr, limits, depth + 1,
                                 error)) {
                    return false;
                }
            }
            if constexpr (Build) *out = Value(std::move(items));
            return true;
        }
        case ValueType::TextMap:
        case ValueType::IntMap: {
            const bool textKeys = tag == static_cast<int32_t>(ValueType::TextMap);
            if (p.type != Type::MAP) return wrongPayload();
            if (p.via.map.size > limits.maxCount) {
                return Fail(error, WireErrorCode::TooMany,
                            fmt::format("map of {}, at most {}", p.via.map.size, limits.maxCount));
            }
            TextMap texts;
            IntMap ints;
            for (uint32_t i = 0; i < p.via.map.size; ++i) {
                // Each key is compared with the ones before it. Without this, emplace would
                // silently keep the first of two equal keys.
                const auto& kv = p.via.map.ptr[i];
                // Checked on the encoded keys, so validating without building catches it too.
                for (uint32_t j = 0; j < i; ++j) {
                    if (SameKey(p.via.map.ptr[j].key, kv.key)) {
                        return Fail(error, WireErrorCode::Malformed, "duplicate map key");
                    }
                }
                Value item;
                if (!Walk<Build>(kv.val, Build ? &item : nullptr, limits, depth + 1, error)) {
                    return false;
                }
                // The tag decides which key type is allowed, and one map cannot mix them: a text
                // key under the IntMap tag fails, as does a number under TextMap. An empty text
                // key is allowed here, unlike in DecodeTable.
                if (textKeys) {
                    if (kv.key.type != Type::STR) return wrongPayload();
                    if (kv.key.via.str.size > limits.maxNameBytes) {
                        return Fail(error, WireErrorCode::TextTooLong, "map key too long");
                    }
                    if constexpr (Build) {
                        texts.emplace(std::string(kv.key.via.str.ptr, kv.key.via.str.size),
                                      std::move(item));
                    }
                } else {
                    int32_t key = 0;
                    if (!ReadInt(kv.key, key)) return wrongPayload();
                    if constexpr (Build) ints.emplace(key, std::move(item));
                }
            }
            if constexpr (Build) {
                if (textKeys) {
                    *out = Value(std::move(texts));
                } else {
                    *out = Value(std::move(ints));
                }
            }
            return true;
        }
    }
    // Every enumerator has a case that returns, and the tag was range-checked, so this is here to
    // give the function a result on all paths.
    return wrongPayload();
}

// Handles a bare array of values, which has no tag of its own; its elements start at depth 1. If
// the type or count is wrong, `out` is untouched. If an element fails, the earlier ones are filled
// in and the rest are Null, so callers should use `out` only after true.
template <bool Build>
bool WalkValues(const msgpack::object& o, ValueArray* out, const WireLimits& limits,
                WireError& error) {
    if (o.type != Type::ARRAY) return Fail(error, WireErrorCode::WrongType, "array expected");
    if (o.via.array.size > limits.maxCount) {
        return Fail(error, WireErrorCode::TooMany,
                    fmt::format("array of {}, at most {}", o.via.array.size, limits.maxCount));
    }
    if constexpr (Build) out->assign(o.via.array.size, Value());
    for (uint32_t i = 0; i < o.via.array.size; ++i) {
        if (!Walk<Build>(o.via.array.ptr[i], Build ? &(*out)[i] : nullptr, limits, 1, error)) {
            // Adds the position in the outermost array, giving for instance "element 2: int
            // outside 32 bits". Deeper levels add no position, and the error code stays as Walk
            // set it.
            error.detail = fmt::format("element {}: {}", i, error.detail);
            return false;
        }
    }
    return true;
}

// Tells msgpack to keep pointers into the input for text and byte arrays instead of copying them
// into the zone. The input must therefore outlive the parsed object.
bool ReferenceAll(msgpack::type::object_type, std::size_t, void*) {
    return true;
}

// Mirrors the packer, which picks the shortest form for an integer: 100 takes 1 byte, 200 takes 2,
// 300 takes 3 and 70000 takes 5. Negative numbers have their own bounds, so -32 takes 1 byte and
// -33 takes 2.
size_t IntSize(int64_t v) {
    if (v >= -32 && v <= 127) return 1;
    if (v >= -128 && v <= 255) return 2;
    if (v >= -32768 && v <= 65535) return 3;
    return 5;
}

// Size of an array or map header. Counts below `fixLimit` share a byte with the marker; larger
// ones follow it in 2 or 4 bytes, so with a limit of 16, 15 items need 1 byte and 16 need 3.
size_t HeaderSize(size_t n, size_t fixLimit) {
    if (n < fixLimit) return 1;
    return n <= 0xffff ? 3 : 5;
}

// Header plus text. A text has a form with a one-byte length that arrays and maps lack, hence the
// separate function: 31 bytes of text take 32, and 32 bytes take 34.
size_t StrSize(size_t n) {
    if (n < 32) return 1 + n;
    if (n <= 0xff) return 2 + n;
    return (n <= 0xffff ? 3 : 5) + n;
}

}  // namespace

void WriteFloat(WireBuffer& out, float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    out.put(0xca);
    // msgpack numbers are big-endian, so the highest byte goes first on any host: 5.0f becomes ca
    // 40 a0 00 00.
    for (int shift = 24; shift >= 0; shift -= 8) out.put(static_cast<uint8_t>(bits >> shift));
}

void WriteDouble(WireBuffer& out, double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    out.put(0xcb);
    // The same order over eight bytes: 5.0 becomes cb 40 14 followed by six zero bytes.
    for (int shift = 56; shift >= 0; shift -= 8) out.put(static_cast<uint8_t>(bits >> shift));
}

// Writes through both `pk` and `out`, so `pk` must have been built on this same `out`; otherwise
// the float bytes would land in a different buffer from their headers. Int 5 becomes 92 01 05: an
// array of two, the tag, the payload.
void EncodeValue(Packer& pk, WireBuffer& out, const Value& value) {
    pk.pack_array(2);
    pk.pack_uint8(static_cast<uint8_t>(value.type()));
    switch (value.type()) {
        case ValueType::Null:
            pk.pack_nil();
            break;
        case ValueType::Int:
            pk.pack_int32(*value.get<int32_t>());
            break;
        case ValueType::Float:
            WriteFloat(out, *value.get<float>());
            break;
        case ValueType::Double:
            WriteDouble(out, *value.get<double>());
            break;
        case ValueType::Bool:
            if (*value.get<bool>()) {
                pk.pack_true();
            } else {
                pk.pack_false();
            }
            break;
        case ValueType::Text: {
            const auto& s = *value.get<std::string>();
            // The header announces the length and the body must supply exactly that many bytes, or
            // the reader would take what follows as part of the text.
            pk.pack_str(static_cast<uint32_t>(s.size()));
            pk.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
            break;
        }
        case ValueType::Vector3: {
            const auto& v = *value.get<Vector3>();
            pk.pack_array(3);
            WriteFloat(out, v.x);
            WriteFloat(out, v.y);
            WriteFloat(out, v.z);
            break;
        }
        case ValueType::Quaternion: {
            const auto& q = *value.get<Quaternion>();
            pk.pack_array(4);
            WriteFloat(out, q.x);
            WriteFloat(out, q.y);
            WriteFloat(out, q.z);
            WriteFloat(out, q.w);
            break;
        }
        case ValueType::Bytes: {
            const auto& b = *value.get<Bytes>();
            pk.pack_bin(static_cast<uint32_t>(b.size()));
            pk.pack_bin_body(reinterpret_cast<const char*>(b.data()),
                             static_cast<uint32_t>(b.size()));
            break;
        }
        case ValueType::Array:
            // The tag is already written, so the payload is the same bare array that EncodeValues
            // produces for a stand-alone list. The two functions call each other once per nesting
            // level.
            EncodeValues(pk, out, *value.get<ValueArray>());
            break;
        case ValueType::TextMap: {
            const auto& m = *value.get<TextMap>();
            pk.pack_map(static_cast<uint32_t>(m.size()));
            for (const auto& [key, item] : m) {
                pk.pack_str(static_cast<uint32_t>(key.size()));
                pk.pack_str_body(key.data(), static_cast<uint32_t>(key.size()));
                EncodeValue(pk, out, item);
            }
            break;
        }
        case ValueType::IntMap: {
            const auto& m = *value.get<IntMap>();
            pk.pack_map(static_cast<uint32_t>(m.size()));
            for (const auto& [key, item] : m) {
                pk.pack_int32(key);
                EncodeValue(pk, out, item);
            }
            break;
        }
    }
}

// The table goes out as a bare map with text keys, without a tag; each value inside still has its
// own. It is therefore read with DecodeTable and not with DecodeValue, which would expect [tag,
// payload].
void EncodeTable(Packer& pk, WireBuffer& out, const PropertyTable& table) {
    pk.pack_map(static_cast<uint32_t>(table.size()));
    for (const auto& [key, value] : table) {
        pk.pack_str(static_cast<uint32_t>(key.size()));
        pk.pack_str_body(key.data(), static_cast<uint32_t>(key.size()));
        EncodeValue(pk, out, value);
    }
}

void EncodeValues(Packer& pk, WireBuffer& out, const ValueArray& values) {
    pk.pack_array(static_cast<uint32_t>(values.size()));
    for (const auto& item : values) EncodeValue(pk, out, item);
}

// `out` is assigned after the whole value has passed, so a failure leaves its old content in
// place.
bool DecodeValue(const msgpack::object& object, Value& out, const WireLimits& limits, int depth,
                 WireError& error) {
    return Walk<true>(object, &out, limits, depth, error);
}

bool DecodeTable(const msgpack::object& o, PropertyTable& out, const WireLimits& limits,
                 WireError& error) {
    if (o.type != Type::MAP) return Fail(error, WireErrorCode::WrongType, "table expected");
    if (o.via.map.size > limits.maxCount) {
        return Fail(
            error, WireErrorCode::TooMany,
            fmt::format("table of {} entries, at most {}", o.via.map.size, limits.maxCount));
    }
    // Old entries are dropped once the type and count have passed. A later failure leaves the
    // entries read so far, so the table is complete only when the result is true.
    out.Clear();
    for (uint32_t i = 0; i < o.via.map.size; ++i) {
        const auto& kv = o.via.map.ptr[i];
        if (kv.key.type != Type::STR || kv.key.via.str.size == 0) {
            return Fail(error, WireErrorCode::WrongType, "table key must be a non-empty text");
        }
        if (kv.key.via.str.size > limits.maxNameBytes) {
            return Fail(error, WireErrorCode::TextTooLong,
                        fmt::format("table key of {} bytes, at most {}", kv.key.via.str.size,
                                    limits.maxNameBytes));
        }
        std::string_view key(kv.key.via.str.ptr, kv.key.via.str.size);
        // Asks the table being filled, so a repeated key is refused instead of replacing the
        // earlier value.
        if (out.Contains(key)) {
            return Fail(error, WireErrorCode::Malformed, fmt::format("duplicate key \"{}\"", key));
        }
        Value value;
        if (!Walk<true>(kv.val, &value, limits, 1, error)) {
            // Prefixes the key, because the message from Walk does not say which entry it came
            // from.
            error.detail = fmt::format("key \"{}\": {}", key, error.detail);
            return false;
        }
        out.Set(key, std::move(value));
    }
    return true;
}

bool DecodeValues(const msgpack::object& object, ValueArray& out, const WireLimits& limits,
                  WireError& error) {
    return WalkValues<true>(object, &out, limits, error);
}

bool CheckValues(const msgpack::object& object, const WireLimits& limits, WireError& error) {
    return WalkValues<false>(object, nullptr, limits, error);
}

// Replaces what the buffer held instead of appending, since the result must be a single object for
// ParseObject to accept it.
void EncodeValueArray(const ValueArray& values, WireBuffer& out) {
    out.clear();
    Packer pk(out);
    EncodeValues(pk, out, values);
}

bool ParseObject(std::span<const uint8_t> bytes, const WireLimits& limits, size_t maxBytes,
                 msgpack::zone& zone, msgpack::object& out, WireError& error) {
    if (bytes.size() > maxBytes) {
        return Fail(error, WireErrorCode::TooLarge,
                    fmt::format("{} bytes, at most {}", bytes.size(), maxBytes));
    }
    if (bytes.empty()) return Fail(error, WireErrorCode::Malformed, "empty message");
    // Frees what earlier parses put in the zone, so objects from a previous call with the same
    // zone are invalid from here on. The new object in turn needs both the zone and `bytes` to
    // stay alive.
    zone.clear();
    // Containers nest twice per value level ([tag, payload] around each container), plus the
    // message array and a table around them.
    const size_t depth = static_cast<size_t>(2 * limits.maxValueDepth + 4);
    // The arguments are the bounds for arrays, maps, text, byte arrays, extension data and
    // nesting. One parser serves several kinds of message, so text and byte arrays get the larger
    // of two limits and Walk applies the narrower one. Extension data gets 0, as no value tag uses
    // it.
    const msgpack::unpack_limit unpackLimit(limits.maxCount, limits.maxCount,
                                            std::max(limits.maxTextBytes, limits.maxFilterBytes),
                                            std::max(maxBytes, limits.maxBytesValue), 0, depth);
    size_t offset = 0;
    try {
        out = msgpack::unpack(zone, reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                              offset, &ReferenceAll, nullptr, unpackLimit);
    } catch (const msgpack::depth_size_overflow&) {
        return Fail(error, WireErrorCode::TooDeep, "nested too deep");
    } catch (const msgpack::str_size_overflow&) {
        return Fail(error, WireErrorCode::TextTooLong, "text too long");
    } catch (const msgpack::bin_size_overflow&) {
        return Fail(error, WireErrorCode::TextTooLong, "byte array too long");
    } catch (const msgpack::size_overflow&) {
        return Fail(error, WireErrorCode::TooMany, "too many elements");
    } catch (const std::exception& e) {
        return Fail(error, WireErrorCode::Malformed, e.what());
    }
    // unpack stops after the first complete object and leaves its end in `offset`. If 5 bytes
    // arrive and the object ends after 3, the message is refused with "2 trailing bytes".
    if (offset != bytes.size()) {
        return Fail(error, WireErrorCode::Malformed,
                    fmt::format("{} trailing bytes", bytes.size() - offset));
    }
    return true;
}

bool DecodeValueArray(std::span<const uint8_t> bytes, ValueArray& out, const WireLimits& limits,
                      WireError& error) {
    // The zone may end with this call because Walk copies text and bytes into the values it
    // builds.
    msgpack::zone zone;
    msgpack::object object;
    if (!ParseObject(bytes, limits, limits.maxPayloadBytes, zone, object, error)) return false;
    return WalkValues<true>(object, &out, limits, error);
}

// Parses and walks like DecodeValueArray but builds no values. The parsed object is local, so the
// zone carries nothing of use between calls except its memory.
bool CheckValueArray(std::span<const uint8_t> bytes, const WireLimits& limits, msgpack::zone& zone,
                     WireError& error) {
    msgpack::object object;
    if (!ParseObject(bytes, limits, limits.maxPayloadBytes, zone, object, error)) return false;
    return WalkValues<false>(object, nullptr, limits, error);
}

// Adds up what EncodeValue would write, following the same cases. A change to the encoding of a
// type has to be made in both places, or the sizes drift from the real bytes.
size_t EncodedValueSize(const Value& value) {
    size_t payload = 0;
    switch (value.type()) {
        case ValueType::Null:
        case ValueType::Bool:
            payload = 1;
            break;
        case ValueType::Int:
            payload = IntSize(*value.get<int32_t>());
            break;
        case ValueType::Float:
            payload = 5;
            break;
        case ValueType::Double:
            payload = 9;
            break;
        case ValueType::Text:
            payload = StrSize(value.get<std::string>()->size());
            break;
        case ValueType::Vector3:
            // An array header and three floats of 5 bytes each make 16, so a whole vector takes 18
            // with its tag and outer header.
            payload = 1 + 3 * 5;
            break;
        case ValueType::Quaternion:
            payload = 1 + 4 * 5;
            break;
        case ValueType::Bytes: {
            const size_t n = value.get<Bytes>()->size();
            // Byte arrays have no form with the length inside the marker, so even an empty one
            // takes 2 bytes.
            payload = (n <= 0xff ? 2 : n <= 0xffff ? 3 : 5) + n;
            break;
        }
        case ValueType::Array: {
            const auto& items = *value.get<ValueArray>();
            payload = HeaderSize(items.size(), 16);
            for (const auto& item : items) payload += EncodedValueSize(item);
            break;
        }
        case ValueType::TextMap: {
            const auto& items = *value.get<TextMap>();
            payload = HeaderSize(items.size(), 16);
            for (const auto& [key, item] : items)
                payload += StrSize(key.size()) + EncodedValueSize(item);
            break;
        }
        case ValueType::IntMap: {
            const auto& items = *value.get<IntMap>();
            payload = HeaderSize(items.size(), 16);
            for (const auto& [key, item] : items) payload += IntSize(key) + EncodedValueSize(item);
            break;
        }
    }
    return 2 + payload;  // fixarray header and tag
}

// Leaves out the map header, which belongs to the table as a whole. The key "hp" with Int 300
// takes 3 bytes for the key and 5 for the value, 8 in total.
size_t EncodedEntrySize(std::string_view key, const Value& value) {
    return StrSize(key.size()) + EncodedValueSize(value);
}

}  // namespace quillet::room
