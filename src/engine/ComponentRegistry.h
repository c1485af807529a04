#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include <nlohmann/json.hpp>

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// Component types by the names content files use: a factory and the type's field table.
class ComponentRegistry {
public:
    /// Registers T under a name; T's optional `static void Describe(Fields<T>&)` lists its fields.
    template <typename T>
    void Register(const std::string& name) {
        auto fields = std::make_shared<Fields<T>>();
        if constexpr (requires { T::Describe(*fields); }) T::Describe(*fields);
        Entry e;
        e.create = [] {
            auto c = std::make_unique<T>();
            static_cast<Component&>(*c).hooks_ = Component::HooksOf<T>();
            return c;
        };
        e.fieldNames = [fields] {
            std::vector<std::string> names;
            for (auto& f : fields->entries()) names.push_back(f.name);
            return names;
        };
        e.configure = [fields](Component& c, const std::string& field, const nlohmann::json& value,
                               FieldContext& ctx) -> int {
            for (auto& f : fields->entries())
                if (f.name == field) return f.read(static_cast<T&>(c), value, ctx) ? 1 : 0;
            return -1;
        };
        entries_[name] = std::move(e);
        names_[std::type_index(typeid(T))] = name;
    }

    bool Has(const std::string& name) const { return entries_.count(name) != 0; }
    std::unique_ptr<Component> Create(const std::string& name) const;
    /// Reads every field of `desc` except "type" and "enabled" into the component.
    /// On a bad value: false, with ctx.error as "<field>: <reason>". Unknown fields are listed in
    /// `unknown` (a typo in content is worth a warning, not a failure).
    bool Configure(const std::string& name, Component& component, const nlohmann::json& desc,
                   FieldContext& ctx, std::vector<std::string>* unknown = nullptr) const;
    /// The registered name of a component's type, or empty.
    std::string NameOf(const Component& component) const;

private:
    struct Entry {
        std::function<std::unique_ptr<Component>()> create;
        std::function<std::vector<std::string>()> fieldNames;
        // 1 read, 0 refused (ctx.error set), -1 no such field
        std::function<int(Component&, const std::string&, const nlohmann::json&, FieldContext&)>
            configure;
    };
    std::map<std::string, Entry> entries_;
    std::map<std::type_index, std::string> names_;
};

}  // namespace quillet
