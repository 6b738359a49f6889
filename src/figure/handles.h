#pragma once
// Weak handles to artists and axes for code outside the library (annotation managers, drags, ...).
// Axes own their artists and the figure owns its axes through std::shared_ptr; a handle never keeps
// its object alive and reports it gone once the object was removed or the figure cleared.
#include <memory>

namespace kovra::fig {

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(const std::shared_ptr<T>& object) : object_(object) {}  // NOLINT: implicit on purpose
    template <class U>
    Handle(const std::shared_ptr<U>& object) : object_(object) {}  // NOLINT

    // The object, or nullptr once it is gone (destroyed, removed from its axes, or its figure cleared).
    std::shared_ptr<T> lock() const {
        auto object = object_.lock();
        if (object && !object->attached()) return nullptr;
        return object;
    }
    bool alive() const { return lock() != nullptr; }
    explicit operator bool() const { return alive(); }
    void reset() { object_.reset(); }

    // Same object (both empty counts as the same).
    template <class U>
    bool refers_to(const std::shared_ptr<U>& other) const {
        return !object_.owner_before(other) && !other.owner_before(object_);
    }

private:
    std::weak_ptr<T> object_;
};

}  // namespace kovra::fig
