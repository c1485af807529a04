#pragma once

#include <algorithm>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace quillet {

/// Handles to the outside services (room, backend, social, ads), injected when a machine is built.
/// The engine knows none of their types: each is stored and found by its interface type.
class ServiceRegistry {
public:
    ServiceRegistry() = default;
    ~ServiceRegistry() { Clear(); }

    /// Keeps a service the registry does not own (it must outlive the machine).
    template <typename T>
    void Set(T* service) {
        Put(typeid(T), std::shared_ptr<void>(service, [](void*) {}));
    }
    /// Keeps and owns a service.
    template <typename T>
    void Own(std::shared_ptr<T> service) {
        Put(typeid(T), std::static_pointer_cast<void>(std::move(service)));
    }
    /// The service of this interface type, or null.
    template <typename T>
    T* Get() const {
        const Entry* e = Find(typeid(T));
        return e ? static_cast<T*>(e->second.get()) : nullptr;
    }
    template <typename T>
    void Remove() {
        std::erase_if(entries_, [](const Entry& e) { return *e.first == typeid(T); });
    }
    /// Lets go of every service, in the same order of types every time.
    void Clear() {
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return std::type_index(*a.first) < std::type_index(*b.first);
        });
        while (!entries_.empty()) entries_.pop_back();
    }

private:
    using Entry = std::pair<const std::type_info*, std::shared_ptr<void>>;

    // A handful of services: a look-up compares identity objects first (the usual case), and
    // only then types by name, should a type have more than one identity object.
    const Entry* Find(const std::type_info& type) const {
        for (const Entry& e : entries_)
            if (e.first == &type) return &e;
        for (const Entry& e : entries_)
            if (*e.first == type) return &e;
        return nullptr;
    }
    void Put(const std::type_info& type, std::shared_ptr<void> service) {
        for (Entry& e : entries_)
            if (*e.first == type) {
                e.second = std::move(service);
                return;
            }
        entries_.emplace_back(&type, std::move(service));
    }

    std::vector<Entry> entries_;
};

}  // namespace quillet
