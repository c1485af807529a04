/*
 * Turns value types and values into readable text. DescribeValue switches on the type tag and
 * calls itself for the items of arrays and maps, so nested values come out as nested brackets.
 */
#include "services/room/wire/Value.h"

#include <fmt/format.h>

namespace quillet::room {

std::string_view ValueTypeName(ValueType type) {
    switch (type) {
        case ValueType::Null:
            return "null";
        case ValueType::Int:
            return "int";
        case ValueType::Float:
            return "float";
        case ValueType::Double:
            return "double";
        case ValueType::Bool:
            return "bool";
        case ValueType::Text:
            return "text";
        case ValueType::Vector3:
            return "vector3";
        case ValueType::Quaternion:
            return "quaternion";
        case ValueType::Bytes:
            return "bytes";
        case ValueType::Array:
            return "array";
        case ValueType::TextMap:
            return "text map";
        case ValueType::IntMap:
            return "int map";
    }
    // Reached when the argument is a number outside the enum, such as 12 cast to ValueType.
    return "unknown";
}

std::string DescribeValue(const Value& value) {
    // The tag is the index of the variant's active alternative, so in each case the matching get
    // returns non-null and can be dereferenced without a check. A case that asked for another type
    // would dereference null.
    switch (value.type()) {
        case ValueType::Null:
            return "null";
        case ValueType::Int:
            return fmt::format("{}", *value.get<int32_t>());
        case ValueType::Float:
            return fmt::format("{}f", *value.get<float>());
        case ValueType::Double:
            return fmt::format("{}", *value.get<double>());
        case ValueType::Bool:
            return *value.get<bool>() ? "true" : "false";
        case ValueType::Text:
            return fmt::format("\"{}\"", *value.get<std::string>());
        case ValueType::Vector3: {
            const auto& v = *value.get<Vector3>();
            return fmt::format("({}, {}, {})", v.x, v.y, v.z);
        }
        case ValueType::Quaternion: {
            const auto& q = *value.get<Quaternion>();
            return fmt::format("({}, {}, {}, {})", q.x, q.y, q.z, q.w);
        }
        case ValueType::Bytes:
            return fmt::format("<{} bytes>", value.get<Bytes>()->size());
        case ValueType::Array: {
            std::string out = "[";
            for (const auto& item : *value.get<ValueArray>()) {
                // The opening bracket alone has size 1, so a longer string means an item was
                // already written. The items 1 and 2 give "[1, 2]", and an empty array gives "[]".
                if (out.size() > 1) out += ", ";
                out += DescribeValue(item);
            }
            return out + "]";
        }
        case ValueType::TextMap: {
            std::string out = "{";
            // A std::map iterates in ascending key order, so the text does not depend on the order
            // of insertion. Keys are quoted here and bare in the IntMap case, which tells the two
            // kinds of map apart.
            for (const auto& [key, item] : *value.get<TextMap>()) {
                if (out.size() > 1) out += ", ";
                out += fmt::format("\"{}\": {}", key, DescribeValue(item));
            }
            return out + "}";
        }
        case ValueType::IntMap: {
            std::string out = "{";
            for (const auto& [key, item] : *value.get<IntMap>()) {
                if (out.size() > 1) out += ", ";
                out += fmt::format("{}: {}", key, DescribeValue(item));
            }
            return out + "}";
        }
    }
    return "?";
}

}  // namespace quillet::room
