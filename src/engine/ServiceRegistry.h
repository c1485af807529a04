#pragma once

#include <map>
#include <memory>
#include <typeindex>

namespace quillet {

/// Handles to the outside services (room, backend, social, ads), injected when a machine is built.
/// The engine knows none of their types: each is stored and found by its interface type.
class ServiceRegistry {
public:
    /// Keeps a service the registry does not own (it must outlive the machine).
    template <typename T>
    void Set(T* service) {
        entries_[std::type_index(typeid(T))] = std::shared_ptr<void>(service, [](void*) {});
    }
    /// Keeps and owns a service.
    template <typename T>
    void Own(std::shared_ptr<T> service) {
        entries_[std::type_index(typeid(T))] = std::static_pointer_cast<void>(std::move(service));
    }
    /// The service of this interface type, or null.
    template <typename T>
    T* Get() const {
        auto it = entries_.find(std::type_index(typeid(T)));
        return it == entries_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <typename T>
    void Remove() {
        entries_.erase(std::type_index(typeid(T)));
    }
    void Clear() { entries_.clear(); }

private:
    std::map<std::type_index, std::shared_ptr<void>> entries_;
};

}  // namespace quillet
