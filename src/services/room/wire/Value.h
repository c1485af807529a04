#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillet::room {

struct Vector3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

/// Rotation as (x, y, z, w); the identity is (0, 0, 0, 1).
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    friend bool operator==(const Quaternion&, const Quaternion&) = default;
};

class Value;
using ValueArray = std::vector<Value>;
using TextMap = std::map<std::string, Value, std::less<>>;
using IntMap = std::map<int32_t, Value>;
using Bytes = std::vector<uint8_t>;

/// The type tag each value carries on the wire; the numbers are part of the protocol.
enum class ValueType : uint8_t {
    Null = 0,
    Int = 1,
    Float = 2,
    Double = 3,
    Bool = 4,
    Text = 5,
    Vector3 = 6,
    Quaternion = 7,
    Bytes = 8,
    Array = 9,
    TextMap = 10,
    IntMap = 11,
};
inline constexpr uint8_t kValueTypeCount = 12;

std::string_view ValueTypeName(ValueType type);

/// A typed value as the room service carries it: what is written comes back with the same type
/// (a 32-bit integer stays a 32-bit integer, a double a double). Null is "nothing" (an absent
/// member in an argument list; in a property write it removes the key).
class Value {
public:
    Value() = default;
    Value(int32_t v) : data_(v) {}
    Value(float v) : data_(v) {}
    Value(double v) : data_(v) {}
    Value(bool v) : data_(v) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(std::string_view v) : data_(std::string(v)) {}
    Value(Vector3 v) : data_(v) {}
    Value(Quaternion v) : data_(v) {}
    Value(Bytes v) : data_(std::move(v)) {}
    Value(ValueArray v) : data_(std::move(v)) {}
    Value(TextMap v) : data_(std::move(v)) {}
    Value(IntMap v) : data_(std::move(v)) {}

    ValueType type() const { return static_cast<ValueType>(data_.index()); }
    bool isNull() const { return type() == ValueType::Null; }

    /// The stored value if it has exactly type T, else null. T is one of int32_t, float, double,
    /// bool, std::string, Vector3, Quaternion, Bytes, ValueArray, TextMap, IntMap.
    template <typename T>
    const T* get() const {
        return std::get_if<T>(&data_);
    }
    template <typename T>
    T* get() {
        return std::get_if<T>(&data_);
    }
    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(data_);
    }

    friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

private:
    // The order of the alternatives is the order of ValueType.
    std::variant<std::monostate, int32_t, float, double, bool, std::string, Vector3, Quaternion,
                 Bytes, ValueArray, TextMap, IntMap>
        data_;
};

/// A short human-readable form for logs and tests: 5, 5.0f, 5.0, true, "text", (1, 2, 3), [..].
std::string DescribeValue(const Value& value);

}  // namespace quillet::room
