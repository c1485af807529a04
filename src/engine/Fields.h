#pragma once

#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Color.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace quillet {

class GameObject;
class Machine;

/// What a component's fields are read against: the object, its template root, and the
/// references to resolve once the whole template is built.
struct FieldContext {
    Machine& machine;
    GameObject& object;
    GameObject& root;
    std::string error;  // set by a field reader that refuses its value
    std::vector<std::function<bool(FieldContext&)>> deferred;

    bool Fail(std::string message) {
        error = std::move(message);
        return false;
    }
};

/// Resolves a reference path inside a template: "" or "." is the root, "A/B" a descendant of it,
/// "/Name" an active object of that name anywhere in the loaded scenes.
GameObject* ResolveObjectPath(FieldContext& ctx, const std::string& path);

/// Reads one JSON value into a field of type V. Specialised per supported type.
template <typename V, typename Enable = void>
struct FieldReader;

template <>
struct FieldReader<bool> {
    static bool Read(const nlohmann::json& j, bool& out, FieldContext& ctx) {
        if (!j.is_boolean()) return ctx.Fail("expected true or false");
        out = j.get<bool>();
        return true;
    }
};

template <typename V>
struct FieldReader<V, std::enable_if_t<std::is_integral_v<V> && !std::is_same_v<V, bool>>> {
    static bool Read(const nlohmann::json& j, V& out, FieldContext& ctx) {
        if (!j.is_number_integer() &&
            !(j.is_number_float() && j.get<double>() == static_cast<long long>(j.get<double>())))
            return ctx.Fail("expected an integer");
        long long v =
            j.is_number_integer() ? j.get<long long>() : static_cast<long long>(j.get<double>());
        if (v < static_cast<long long>(std::numeric_limits<V>::min()) ||
            v > static_cast<long long>(std::numeric_limits<V>::max()))
            return ctx.Fail("integer out of range");
        out = static_cast<V>(v);
        return true;
    }
};

template <typename V>
struct FieldReader<V, std::enable_if_t<std::is_floating_point_v<V>>> {
    static bool Read(const nlohmann::json& j, V& out, FieldContext& ctx) {
        if (!j.is_number()) return ctx.Fail("expected a number");
        out = j.get<V>();
        return true;
    }
};

/// Enumerations read from their integer value.
template <typename V>
struct FieldReader<V, std::enable_if_t<std::is_enum_v<V>>> {
    static bool Read(const nlohmann::json& j, V& out, FieldContext& ctx) {
        using U = std::underlying_type_t<V>;
        U raw{};
        if (!FieldReader<U>::Read(j, raw, ctx))
            return ctx.Fail("expected the enumeration's integer value");
        out = static_cast<V>(raw);
        return true;
    }
};

template <>
struct FieldReader<std::string> {
    static bool Read(const nlohmann::json& j, std::string& out, FieldContext& ctx) {
        if (!j.is_string()) return ctx.Fail("expected a text");
        out = j.get<std::string>();
        return true;
    }
};

template <>
struct FieldReader<Vec3> {
    static bool Read(const nlohmann::json& j, Vec3& out, FieldContext& ctx);
};
template <>
struct FieldReader<Vec2> {
    static bool Read(const nlohmann::json& j, Vec2& out, FieldContext& ctx);
};
/// A rotation: Euler angles [x, y, z] in degrees, or {"x","y","z","w"}.
template <>
struct FieldReader<Quat> {
    static bool Read(const nlohmann::json& j, Quat& out, FieldContext& ctx);
};
/// A colour: [r, g, b(, a)] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
template <>
struct FieldReader<Color> {
    static bool Read(const nlohmann::json& j, Color& out, FieldContext& ctx);
};
template <>
struct FieldReader<nlohmann::json> {
    static bool Read(const nlohmann::json& j, nlohmann::json& out, FieldContext&) {
        out = j;
        return true;
    }
};

template <typename V>
struct FieldReader<std::vector<V>> {
    static bool Read(const nlohmann::json& j, std::vector<V>& out, FieldContext& ctx) {
        if (!j.is_array()) return ctx.Fail("expected a list");
        std::vector<V> values(j.size());
        for (size_t i = 0; i < j.size(); ++i)
            if (!FieldReader<V>::Read(j[i], values[i], ctx)) {
                ctx.error = "[" + std::to_string(i) + "]: " + ctx.error;
                return false;
            }
        out = std::move(values);
        return true;
    }
};

template <typename V>
struct FieldReader<std::map<std::string, V>> {
    static bool Read(const nlohmann::json& j, std::map<std::string, V>& out, FieldContext& ctx) {
        if (!j.is_object()) return ctx.Fail("expected an object");
        std::map<std::string, V> values;
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!FieldReader<V>::Read(it.value(), values[it.key()], ctx)) {
                ctx.error = it.key() + ": " + ctx.error;
                return false;
            }
        out = std::move(values);
        return true;
    }
};

/// A reference to an object of the template (a path, see ResolveObjectPath), resolved once the
/// template is built; null or "" leaves none... except that "" names the root, so use null for
/// none.
template <typename T>
struct FieldReader<Ref<T>> {
    static bool Read(const nlohmann::json& j, Ref<T>& out, FieldContext& ctx);
};

/// The table of a component type's tunable fields, read by the content loader.
template <typename T>
class Fields {
public:
    using Reader = std::function<bool(T&, const nlohmann::json&, FieldContext&)>;

    template <typename V>
    Fields& add(const std::string& name, V T::*member) {
        entries_.push_back({name, [member](T& self, const nlohmann::json& j, FieldContext& ctx) {
                                return FieldReader<V>::Read(j, self.*member, ctx);
                            }});
        return *this;
    }
    /// A field with its own reading rule.
    Fields& custom(const std::string& name, Reader reader) {
        entries_.push_back({name, std::move(reader)});
        return *this;
    }

    struct Entry {
        std::string name;
        Reader read;
    };
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace quillet

#include "engine/GameObject.h"

namespace quillet {
template <typename T>
bool FieldReader<Ref<T>>::Read(const nlohmann::json& j, Ref<T>& out, FieldContext& ctx) {
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (!j.is_string()) return ctx.Fail("expected an object path");
    std::string path = j.get<std::string>();
    Ref<T>* target = &out;
    ctx.deferred.push_back([path, target](FieldContext& c) {
        GameObject* o = ResolveObjectPath(c, path);
        if (!o) return c.Fail("no object at path \"" + path + "\"");
        if constexpr (std::is_same_v<T, GameObject>) {
            *target = Ref<GameObject>(o);
        } else if constexpr (std::is_same_v<T, Transform>) {
            *target = Ref<Transform>(&o->transform());
        } else {
            T* c2 = o->GetComponent<T>();
            if (!c2) return c.Fail("the object at \"" + path + "\" has no such component");
            *target = Ref<T>(c2);
        }
        return true;
    });
    return true;
}
}  // namespace quillet
