// The vocabulary of the toolkit: field-like properties, colours, mouse and
// shift states, the event types, and the base classes TObject and
// TComponent (ownership) with TFont. TStrings (a memo's lines) comes from
// the Qt-free core. No Qt type appears here.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/rtl.h"
#include "platform/toolkit/core/TStrings.h"

// ---- properties -----------------------------------------------------------

// A field-like member that forwards reads to C::Get and writes to C::Set of
// its object. Getters and setters may be virtual.
template <class C, class T, T (C::*Getter)() const, void (C::*Setter)(T)>
class TProperty {
public:
    explicit TProperty(C* object) : object_(object) {}
    TProperty(const TProperty&) = delete;

    TProperty& operator=(T value) {
        (object_->*Setter)(std::move(value));
        return *this;
    }
    TProperty& operator=(const TProperty& other) { return *this = other.Get(); }
    // Lets nullptr, string literals and the like convert to T.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U, T> && !std::is_same_v<std::decay_t<U>, T>>>
    TProperty& operator=(U&& value) {
        return *this = T(std::forward<U>(value));
    }

    operator T() const { return Get(); }
    T Get() const { return (object_->*Getter)(); }
    T operator->() const { return Get(); }  // for pointer-valued properties

    TProperty& operator+=(const T& v) { return *this = T(Get() + v); }
    TProperty& operator-=(const T& v) { return *this = T(Get() - v); }
    TProperty& operator++() { return *this = T(Get() + 1); }
    TProperty& operator--() { return *this = T(Get() - 1); }

private:
    C* object_;
};

// A property that can only be read.
template <class C, class T, T (C::*Getter)() const>
class TReadProperty {
public:
    explicit TReadProperty(const C* object) : object_(object) {}
    TReadProperty(const TReadProperty&) = delete;
    TReadProperty& operator=(const TReadProperty&) = delete;
    operator T() const { return Get(); }
    T Get() const { return (object_->*Getter)(); }
    T operator->() const { return Get(); }

private:
    const C* object_;
};

// Properties compare with values and with each other (UpDown->Min ==
// UDVzor->Max, Label1->Caption == "x", Mouse->Capture == nullptr), and text
// properties join with strings ("E = " + Edit1->Text).
template <class P>
struct TIsProperty : std::false_type {};
template <class C, class T, T (C::*G)() const, void (C::*S)(T)>
struct TIsProperty<TProperty<C, T, G, S>> : std::true_type {};
template <class C, class T, T (C::*G)() const>
struct TIsProperty<TReadProperty<C, T, G>> : std::true_type {};

template <class V>
decltype(auto) PropertyValue(const V& v) {
    if constexpr (TIsProperty<V>::value) return v.Get();
    else return (v);
}

template <class A, class B, class = std::enable_if_t<TIsProperty<A>::value || TIsProperty<B>::value>>
bool operator==(const A& a, const B& b) {
    return PropertyValue(a) == PropertyValue(b);
}
template <class A, class B, class = std::enable_if_t<TIsProperty<A>::value || TIsProperty<B>::value>>
bool operator!=(const A& a, const B& b) {
    return !(PropertyValue(a) == PropertyValue(b));
}
template <class A, class B, class = std::enable_if_t<TIsProperty<A>::value || TIsProperty<B>::value>>
auto operator+(const A& a, const B& b) -> decltype(std::string(PropertyValue(a)) + PropertyValue(b)) {
    return std::string(PropertyValue(a)) + PropertyValue(b);
}

// ---- simple types ---------------------------------------------------------

// 0x00BBGGRR; values with the top byte 0xFF name system colours.
using TColor = std::int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008u);
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);
// The RGB value (0x00BBGGRR) a colour stands for; system colours resolve to
// the classic Windows scheme.
TColor ColorToRGB(TColor color);

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };

// The set of held keys and mouse buttons in a mouse event.
class TShiftState {
public:
    TShiftState() = default;
    TShiftState(std::initializer_list<TShiftStateFlag> flags) {
        for (TShiftStateFlag f : flags) bits_ |= bit(f);
    }
    bool Contains(TShiftStateFlag f) const { return (bits_ & bit(f)) != 0; }
    TShiftState& operator<<(TShiftStateFlag f) {
        bits_ |= bit(f);
        return *this;
    }
    friend bool operator==(TShiftState a, TShiftState b) { return a.bits_ == b.bits_; }
    friend bool operator!=(TShiftState a, TShiftState b) { return a.bits_ != b.bits_; }

private:
    static unsigned bit(TShiftStateFlag f) { return 1u << static_cast<unsigned>(f); }
    unsigned bits_ = 0;
};

enum TFormBorderStyle { bsSingle, bsSizeable };
enum TBevelCut { bvNone, bvRaised };
enum TScrollStyle { ssNone, ssVertical };
enum TScrollBarKind { sbHorizontal };
enum TUDBtnType { btNext, btPrev };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;

class TObject;
class TComponent;
class TControl;
class TWinControl;
class TForm;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TUDChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;
using TExceptionEvent = std::function<void(TObject* Sender, const Exception& E)>;

// Binds a method of obj as an event handler: B->OnClick = Handler(this, &TForm1::BInitClick).
template <class C, class R, class... A>
std::function<R(A...)> Handler(C* obj, R (C::*method)(A...)) {
    return [obj, method](A... args) -> R { return (obj->*method)(std::forward<A>(args)...); };
}

// ---- object, component ----------------------------------------------------

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// Owns the components created with it as owner and frees them with itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent* GetOwner() const { return owner_; }
    TReadProperty<TComponent, TComponent*, &TComponent::GetOwner> Owner{this};

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int i) const { return components_.at(static_cast<std::size_t>(i)); }
    // Frees the owned components, the last created first.
    void DestroyComponents();

    std::string Name;
    std::intptr_t Tag = 0;

protected:
    // Lets go of the owned components without freeing them (at program
    // exit, once the platform underneath is gone).
    void AbandonComponents();

private:
    void insertComponent(TComponent* c);
    void removeComponent(TComponent* c);

    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
};

// ---- font -----------------------------------------------------------------

// Name, and Height in pixels with the usual sign: a negative Height is the
// character height (-11 = 11 pixels), a positive one the cell height. Size is
// in points at 96 dpi (8 pt = -11). Named fonts that are not installed fall
// back to the nearest installed sans-serif at the same pixel height.
class TFont : public TObject {
public:
    TFont();
    std::string GetName() const { return name_; }
    void SetName(std::string name);
    int GetHeight() const { return height_; }
    void SetHeight(int height);
    int GetSize() const;
    void SetSize(int points);
    // The text colour: always the system's window text colour.
    TColor GetColor() const { return clWindowText; }

    TProperty<TFont, std::string, &TFont::GetName, &TFont::SetName> Name{this};
    TProperty<TFont, int, &TFont::GetHeight, &TFont::SetHeight> Height{this};
    TProperty<TFont, int, &TFont::GetSize, &TFont::SetSize> Size{this};

    void Assign(const TFont& other);
    // Called after every change (the control applies the font).
    std::function<void()> OnChange;

private:
    void changed();
    std::string name_ = "Tahoma";
    int height_ = -11;
};
