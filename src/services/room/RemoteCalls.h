#pragma once

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Math.h"
#include "services/room/RoomService.h"
#include "services/room/wire/Value.h"

namespace quillet {

class NetworkBehaviour;

/// How one argument type of a remote call travels: the encoding when sending and a type-checked
/// decoding on receipt. A value of another type than the handler takes is refused.
template <typename T, typename Enable = void>
struct ArgCodec;

template <>
struct ArgCodec<int32_t> {
    static room::Value Encode(int32_t v) { return room::Value(v); }
    static bool Decode(const room::Value& v, RoomService*, int32_t& out) {
        if (auto* p = v.get<int32_t>()) return out = *p, true;
        return false;
    }
    static constexpr const char* kName = "int";
};
/// An enumeration travels as its integer; a received value must name one of its values. Each
/// enumeration a call takes declares how many values it has (0 to count - 1) with a function
/// `constexpr int32_t EnumValueCount(E)` beside it, found by argument-dependent lookup.
template <typename E>
struct ArgCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static room::Value Encode(E v) { return room::Value(static_cast<int32_t>(v)); }
    static bool Decode(const room::Value& v, RoomService*, E& out) {
        constexpr int32_t count = EnumValueCount(E{});
        auto* p = v.get<int32_t>();
        if (!p || *p < 0 || *p >= count) return false;
        out = static_cast<E>(*p);
        return true;
    }
    static constexpr const char* kName = "a value of its enumeration (int)";
};
template <>
struct ArgCodec<bool> {
    static room::Value Encode(bool v) { return room::Value(v); }
    static bool Decode(const room::Value& v, RoomService*, bool& out) {
        if (auto* p = v.get<bool>()) return out = *p, true;
        return false;
    }
    static constexpr const char* kName = "bool";
};
template <>
struct ArgCodec<float> {
    static room::Value Encode(float v) { return room::Value(v); }
    static bool Decode(const room::Value& v, RoomService*, float& out) {
        if (auto* p = v.get<float>()) return out = *p, true;
        return false;
    }
    static constexpr const char* kName = "float";
};
template <>
struct ArgCodec<double> {
    static room::Value Encode(double v) { return room::Value(v); }
    static bool Decode(const room::Value& v, RoomService*, double& out) {
        if (auto* p = v.get<double>()) return out = *p, true;
        return false;
    }
    static constexpr const char* kName = "double";
};
template <>
struct ArgCodec<std::string> {
    static room::Value Encode(const std::string& v) { return room::Value(v); }
    static bool Decode(const room::Value& v, RoomService*, std::string& out) {
        if (auto* p = v.get<std::string>()) return out = *p, true;
        return false;
    }
    static constexpr const char* kName = "text";
};
template <>
struct ArgCodec<Vec3> {
    static room::Value Encode(const Vec3& v) { return room::Value(room::Vector3{v.x, v.y, v.z}); }
    static bool Decode(const room::Value& v, RoomService*, Vec3& out) {
        if (auto* p = v.get<room::Vector3>()) return out = Vec3(p->x, p->y, p->z), true;
        return false;
    }
    static constexpr const char* kName = "vector";
};
template <>
struct ArgCodec<Quat> {
    static room::Value Encode(const Quat& q) {
        return room::Value(room::Quaternion{q.x, q.y, q.z, q.w});
    }
    static bool Decode(const room::Value& v, RoomService*, Quat& out) {
        if (auto* p = v.get<room::Quaternion>()) return out = Quat(p->w, p->x, p->y, p->z), true;
        return false;
    }
    static constexpr const char* kName = "quaternion";
};
/// A member travels as its id (null for an absent member) and comes back as this machine's handle.
template <>
struct ArgCodec<RoomMember> {
    static room::Value Encode(const RoomMember& m) {
        return m.id() != 0 ? room::Value(m.id()) : room::Value();
    }
    static bool Decode(const room::Value& v, RoomService* service, RoomMember& out) {
        if (v.isNull()) return out = RoomMember(), true;
        if (auto* p = v.get<int32_t>()) return out = RoomMember(service, *p), true;
        return false;
    }
    static constexpr const char* kName = "member";
};
template <>
struct ArgCodec<room::Value> {
    static room::Value Encode(const room::Value& v) { return v; }
    static bool Decode(const room::Value& v, RoomService*, room::Value& out) {
        return out = v, true;
    }
    static constexpr const char* kName = "value";
};

/// The remote calls one NetworkBehaviour type handles, by method name. Built once per type from
/// its `static void Calls(RemoteCalls<T>&)`; the argument types come from the member functions.
class RemoteCallTable {
public:
    /// Decodes the arguments and runs the handler; false with a reason when they do not fit.
    using Invoker = std::function<bool(NetworkBehaviour&, const std::vector<room::Value>&,
                                       const CallInfo&, RoomService*, std::string&)>;

    const Invoker* Find(std::string_view method) const {
        auto it = entries_.find(method);
        return it == entries_.end() ? nullptr : &it->second;
    }
    void Add(std::string name, Invoker invoker) { entries_[std::move(name)] = std::move(invoker); }
    bool empty() const { return entries_.empty(); }

    /// The table of T, built on first use and never changed after.
    template <typename T>
    static const RemoteCallTable& For();

private:
    std::map<std::string, Invoker, std::less<>> entries_;
};

template <typename T>
class RemoteCalls {
public:
    explicit RemoteCalls(RemoteCallTable& table) : table_(table) {}

    /// Registers a handler. Its parameters are the call's arguments in order, optionally followed
    /// by a `const CallInfo&` that receives the sender.
    template <typename... A>
    RemoteCalls& on(const std::string& name, void (T::*fn)(A...)) {
        table_.Add(name, MakeInvoker<A...>(name, fn));
        return *this;
    }

private:
    template <typename... A>
    static RemoteCallTable::Invoker MakeInvoker(const std::string& name, void (T::*fn)(A...)) {
        using Params = std::tuple<std::decay_t<A>...>;
        constexpr size_t n = sizeof...(A);
        constexpr bool wantsInfo =
            n > 0 && std::is_same_v<std::tuple_element_t<(n > 0 ? n - 1 : 0), Params>, CallInfo>;
        constexpr size_t argCount = wantsInfo ? n - 1 : n;
        return [name, fn](NetworkBehaviour& target, const std::vector<room::Value>& args,
                          const CallInfo& info, RoomService* service, std::string& error) {
            if (args.size() != argCount) {
                error = name + ": expected " + std::to_string(argCount) + " arguments, got " +
                        std::to_string(args.size());
                return false;
            }
            Params params{};
            bool ok = true;
            DecodeAll<Params, argCount>(args, service, params, ok, error, name,
                                        std::make_index_sequence<argCount>{});
            if (!ok) return false;
            if constexpr (wantsInfo) std::get<n - 1>(params) = info;
            std::apply([&](auto&... p) { (static_cast<T&>(target).*fn)(p...); }, params);
            return true;
        };
    }

    template <typename Params, size_t Count, size_t... I>
    // With no arguments the fold below is empty, hence the unused markers.
    static void DecodeAll([[maybe_unused]] const std::vector<room::Value>& args,
                          [[maybe_unused]] RoomService* service, [[maybe_unused]] Params& params,
                          [[maybe_unused]] bool& ok, [[maybe_unused]] std::string& error,
                          [[maybe_unused]] const std::string& name, std::index_sequence<I...>) {
        (DecodeOne<std::tuple_element_t<I, Params>>(args[I], service, std::get<I>(params), ok,
                                                    error, name, I),
         ...);
    }
    template <typename P>
    static void DecodeOne(const room::Value& v, RoomService* service, P& out, bool& ok,
                          std::string& error, const std::string& name, size_t index) {
        if (!ok) return;
        if (!ArgCodec<P>::Decode(v, service, out)) {
            ok = false;
            error = name + ": argument " + std::to_string(index) + " should be " +
                    ArgCodec<P>::kName + ", got " + std::string(room::ValueTypeName(v.type()));
        }
    }

    RemoteCallTable& table_;
};

template <typename T>
const RemoteCallTable& RemoteCallTable::For() {
    // Immutable once built: the handlers of a type never change while the program runs.
    static const RemoteCallTable table = [] {
        RemoteCallTable t;
        RemoteCalls<T> calls(t);
        T::Calls(calls);
        return t;
    }();
    return table;
}

/// Encodes a call's arguments for sending.
template <typename... Args>
std::vector<room::Value> EncodeArgs(const Args&... args) {
    return {ArgCodec<std::decay_t<Args>>::Encode(args)...};
}

}  // namespace quillet
