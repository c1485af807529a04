/*
 * Makes components from the names used in content and fills their fields from JSON; in the other
 * direction it gives the name of a live component's type.
 */
#include "engine/ComponentRegistry.h"

namespace quillet {

std::unique_ptr<Component> ComponentRegistry::Create(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second.create();
}

bool ComponentRegistry::Configure(const std::string& name, Component& component,
                                  const nlohmann::json& desc, FieldContext& ctx,
                                  std::vector<std::string>* unknown) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) return ctx.Fail("unknown component type \"" + name + "\"");
    if (!desc.is_object()) return ctx.Fail("expected an object");
    for (auto f = desc.begin(); f != desc.end(); ++f) {
        const std::string& key = f.key();
        if (key == "type" || key == "enabled") continue;
        int r = it->second.configure(component, key, f.value(), ctx);
        // Fields handled before the refused one stay written, so after false the component may be
        // half configured.
        if (r == 0) {
            ctx.error = key + ": " + ctx.error;
            return false;
        }
        if (r < 0 && unknown) unknown->push_back(key);
    }
    return true;
}

std::string ComponentRegistry::NameOf(const Component& component) const {
    // typeid on a reference gives the dynamic type, so an unregistered subclass of a registered
    // type yields an empty name.
    auto it = names_.find(std::type_index(typeid(component)));
    return it == names_.end() ? std::string() : it->second;
}

}  // namespace quillet
