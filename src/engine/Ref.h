#pragma once

#include <memory>

namespace quillet {

class Object;

/// Shared by an object and every Ref to it; cleared when the object goes away.
struct AliveToken {
    Object* object;
};

/// Base of everything a Ref can name (game objects and components).
class Object {
public:
    Object() : token_(std::make_shared<AliveToken>(AliveToken{this})) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { token_->object = nullptr; }

    const std::shared_ptr<AliveToken>& aliveToken() const { return token_; }

private:
    std::shared_ptr<AliveToken> token_;
};

/// A weak reference between game objects: reads as none once its object is destroyed.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : token_(object ? static_cast<const Object*>(object)->aliveToken() : nullptr) {}
    Ref(T& object) : Ref(&object) {}
    template <typename U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const { return token_ && token_->object ? static_cast<T*>(token_->object) : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }
    void reset() { token_.reset(); }

private:
    std::shared_ptr<AliveToken> token_;
};

}  // namespace quillet
