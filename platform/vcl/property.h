// Property proxies: let `node->Expanded = true` or `if (item->Selected)` read
// as the class library's properties while the owner still runs its setter
// (which fires events and keeps the peers informed).
#pragma once

#include <utility>

namespace vcl {

// Read-write property backed by a getter and a setter of the owner.
template <class Owner, class T, T (Owner::*Get)() const, void (Owner::*Set)(T)>
class Property {
public:
    explicit Property(Owner* owner) : owner_(owner) {}
    Property(const Property&) = delete;
    Property& operator=(const Property& other) { return *this = T(other); }

    operator T() const { return (owner_->*Get)(); }
    T operator()() const { return (owner_->*Get)(); }
    Property& operator=(T value) {
        (owner_->*Set)(std::move(value));
        return *this;
    }
    // Pointer-valued properties are used with ->, as in `tree->Selected->Text`.
    T operator->() const { return (owner_->*Get)(); }

private:
    Owner* owner_;
};

// Read-only property computed by the owner.
template <class Owner, class T, T (Owner::*Get)() const>
class ReadProperty {
public:
    explicit ReadProperty(const Owner* owner) : owner_(owner) {}
    ReadProperty(const ReadProperty&) = delete;
    ReadProperty& operator=(const ReadProperty&) = delete;

    operator T() const { return (owner_->*Get)(); }
    T operator()() const { return (owner_->*Get)(); }
    T operator->() const { return (owner_->*Get)(); }

private:
    const Owner* owner_;
};

// Read-only indexed property: `Items->Item[i]`, `Components[i]`.
template <class Owner, class T, T (Owner::*Get)(int) const>
class IndexedProperty {
public:
    explicit IndexedProperty(const Owner* owner) : owner_(owner) {}
    IndexedProperty(const IndexedProperty&) = delete;
    IndexedProperty& operator=(const IndexedProperty&) = delete;

    T operator[](int index) const { return (owner_->*Get)(index); }

private:
    const Owner* owner_;
};

}  // namespace vcl
