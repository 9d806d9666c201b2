// Base objects of the class library: TObject, TComponent (owner, name, tag,
// creation order), the event types, sets and string lists.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/vcl/property.h"
#include "platform/vcl/sysutils.h"
#include "platform/win32/types.h"

namespace vcl {

// A small set over an enumeration, spelled as the class library's Set<>:
// `TShiftState() << ssCtrl`, `Shift.Contains(ssShift)`.
template <class E>
class Set {
public:
    Set() = default;
    Set(std::initializer_list<E> items) {
        for (E e : items) *this << e;
    }
    Set& operator<<(E e) {
        bits_ |= Bit(e);
        return *this;
    }
    Set& operator>>(E e) {
        bits_ &= ~Bit(e);
        return *this;
    }
    bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    bool Empty() const { return bits_ == 0; }
    void Clear() { bits_ = 0; }
    friend bool operator==(const Set& a, const Set& b) { return a.bits_ == b.bits_; }
    uint64_t ToInt() const { return bits_; }

private:
    static uint64_t Bit(E e) { return uint64_t{1} << static_cast<unsigned>(e); }
    uint64_t bits_ = 0;
};

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = Set<TShiftStateItem>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };

class TObject {
public:
    TObject() = default;
    // Objects are identities: their property proxies point back at them.
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
    // The exact class-name text of the class library (language files key on it).
    virtual AnsiString ClassName() const { return "TObject"; }
};

// Event closures keep the class library's handler signatures.
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

class TPersistent : public TObject {
public:
    AnsiString ClassName() const override { return "TPersistent"; }
};

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    AnsiString ClassName() const override { return "TComponent"; }

    AnsiString Name;
    // Pointer-sized, as the class library's Tag.
    intptr_t Tag = 0;

    TComponent* GetOwner() const { return owner_; }
    int GetComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* GetComponent(int index) const;
    // Owned components in creation order.
    ReadProperty<TComponent, TComponent*, &TComponent::GetOwner> Owner{this};
    ReadProperty<TComponent, int, &TComponent::GetComponentCount> ComponentCount{this};
    IndexedProperty<TComponent, TComponent*, &TComponent::GetComponent> Components{this};

    TComponent* FindComponent(const AnsiString& name) const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

private:
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
};

// --- String lists -------------------------------------------------------------
class TStrings : public TPersistent {
public:
    AnsiString ClassName() const override { return "TStrings"; }

    int GetCount() const { return static_cast<int>(items_.size()); }
    ReadProperty<TStrings, int, &TStrings::GetCount> Count{this};

    // `list->Strings[i]` reads and writes a line.
    struct StringsAccess {
        TStrings* owner;
        AnsiString& operator[](int index) const;
    } Strings{this};
    AnsiString& operator[](int index) { return Strings[index]; }

    virtual int Add(const AnsiString& text);
    virtual void Insert(int index, const AnsiString& text);
    virtual void Delete(int index);
    virtual void Clear();
    int IndexOf(const AnsiString& text) const;
    void BeginUpdate() { ++updating_; }
    void EndUpdate();

    // Lines joined by CR LF; assigning splits at CR LF, LF or CR.
    AnsiString GetText() const;
    void SetText(AnsiString text);
    Property<TStrings, AnsiString, &TStrings::GetText, &TStrings::SetText> Text{this};

    TNotifyEvent OnChange;
    // Grows on every change; peers compare it to know when to refresh.
    uint64_t Version() const { return version_; }

protected:
    struct Line {
        AnsiString text;
    };
    void Changed();
    std::vector<Line> items_;

private:
    int updating_ = 0;
    uint64_t version_ = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
public:
    AnsiString ClassName() const override { return "TStringList"; }
    bool Sorted = false;
    TDuplicates Duplicates = dupIgnore;
    bool CaseSensitive = false;

    int Add(const AnsiString& text) override;
    bool Find(const AnsiString& text, int& index) const;
};

}  // namespace vcl

using vcl::Set;
using vcl::TComponent;
using vcl::TKeyEvent;
using vcl::TKeyPressEvent;
using vcl::TMouseButton;
using vcl::TMouseEvent;
using vcl::TNotifyEvent;
using vcl::TObject;
using vcl::TPersistent;
using vcl::TShiftState;
using vcl::TStringList;
using vcl::TStrings;
using enum vcl::TShiftStateItem;
using enum vcl::TMouseButton;
using enum vcl::TDuplicates;
using vcl::TDuplicates;
using vcl::TShiftStateItem;
