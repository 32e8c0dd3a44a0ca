// The window toolkit the windows are written against: application, forms,
// controls, timers and the mouse, with the names and behaviour the windows expect, built on
// Qt 6 Widgets. No Qt type appears here; the units above see only these
// classes. Texts are std::string holding UTF-8.
//
// Properties read and write like fields (Label1->Caption = "x";
// Timer1->Enabled = false; int n = UpDown->Position;) and call the toolkit
// underneath. Events are std::function fields; Handler(this, &TForm1::X)
// binds a method. Every handler the toolkit calls runs inside the
// application's guard (TApplication::Guarded).
#pragma once

#include <chrono>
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
    template <class U, class = std::enable_if_t<std::is_convertible_v<U, T> &&
                                                !std::is_same_v<std::decay_t<U>, T>>>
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
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindow = static_cast<TColor>(0xFF000005u);
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008u);
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);
constexpr TColor clBtnText = static_cast<TColor>(0xFF000012u);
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
    bool Empty() const { return bits_ == 0; }
    TShiftState& operator<<(TShiftStateFlag f) { bits_ |= bit(f); return *this; }
    TShiftState& operator>>(TShiftStateFlag f) { bits_ &= ~bit(f); return *this; }
    friend bool operator==(TShiftState a, TShiftState b) { return a.bits_ == b.bits_; }
    friend bool operator!=(TShiftState a, TShiftState b) { return a.bits_ != b.bits_; }

private:
    static unsigned bit(TShiftStateFlag f) { return 1u << static_cast<unsigned>(f); }
    unsigned bits_ = 0;
};

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TScrollBarKind { sbHorizontal, sbVertical };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TUDBtnType { btNext, btPrev };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

class TObject;
class TComponent;
class TControl;
class TWinControl;
class TForm;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TUDChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;
using TUDClickEvent = std::function<void(TObject* Sender, TUDBtnType Button)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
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
    TColor GetColor() const { return color_; }
    void SetColor(TColor color);
    bool GetBold() const { return bold_; }
    void SetBold(bool bold);

    TProperty<TFont, std::string, &TFont::GetName, &TFont::SetName> Name{this};
    TProperty<TFont, int, &TFont::GetHeight, &TFont::SetHeight> Height{this};
    TProperty<TFont, int, &TFont::GetSize, &TFont::SetSize> Size{this};
    TProperty<TFont, TColor, &TFont::GetColor, &TFont::SetColor> Color{this};
    TProperty<TFont, bool, &TFont::GetBold, &TFont::SetBold> Bold{this};

    void Assign(const TFont& other);
    // Called after every change (the control applies the font).
    std::function<void()> OnChange;

private:
    void changed();
    std::string name_ = "Tahoma";
    int height_ = -11;
    TColor color_ = clWindowText;
    bool bold_ = false;
};

// ---- controls -------------------------------------------------------------

namespace toolkit_detail {
struct ControlNative;  // the widget behind a control; defined by the toolkit
struct Access;
}  // namespace toolkit_detail

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    int GetLeft() const;
    virtual void SetLeft(int v);
    int GetTop() const;
    virtual void SetTop(int v);
    int GetWidth() const;
    virtual void SetWidth(int v);
    int GetHeight() const;
    virtual void SetHeight(int v);
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    virtual std::string GetCaption() const;
    virtual void SetCaption(std::string v);
    std::string GetHint() const { return hint_; }
    void SetHint(std::string v);
    // Without an own setting the control shows its hint when its parent does.
    bool GetShowHint() const;
    void SetShowHint(bool v);
    bool GetEnabled() const;
    virtual void SetEnabled(bool v);
    // The control's own flag: a control of a hidden form stays Visible.
    virtual bool GetVisible() const;
    virtual void SetVisible(bool v);
    TWinControl* GetParent() const { return parent_; }
    virtual void SetParent(TWinControl* p);
    virtual TColor GetColor() const;
    virtual void SetColor(TColor c);
    int GetTabOrder() const { return tabOrder_; }
    void SetTabOrder(int v);

    TProperty<TControl, int, &TControl::GetLeft, &TControl::SetLeft> Left{this};
    TProperty<TControl, int, &TControl::GetTop, &TControl::SetTop> Top{this};
    TProperty<TControl, int, &TControl::GetWidth, &TControl::SetWidth> Width{this};
    TProperty<TControl, int, &TControl::GetHeight, &TControl::SetHeight> Height{this};
    TProperty<TControl, std::string, &TControl::GetCaption, &TControl::SetCaption> Caption{this};
    // Caption and Text are one value, as for every control but the memo.
    TProperty<TControl, std::string, &TControl::GetCaption, &TControl::SetCaption> Text{this};
    TProperty<TControl, std::string, &TControl::GetHint, &TControl::SetHint> Hint{this};
    TProperty<TControl, bool, &TControl::GetShowHint, &TControl::SetShowHint> ShowHint{this};
    TProperty<TControl, bool, &TControl::GetEnabled, &TControl::SetEnabled> Enabled{this};
    TProperty<TControl, bool, &TControl::GetVisible, &TControl::SetVisible> Visible{this};
    TProperty<TControl, TWinControl*, &TControl::GetParent, &TControl::SetParent> Parent{this};
    TProperty<TControl, TColor, &TControl::GetColor, &TControl::SetColor> Color{this};
    // Position in its parent's tab chain; new controls go to its end.
    TProperty<TControl, int, &TControl::GetTabOrder, &TControl::SetTabOrder> TabOrder{this};
    // Until changed, the font follows the parent's.
    TFont* const Font;

    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    void Repaint();
    void Invalidate();

    // Mouse events of the control (delivered to panels, labels and forms;
    // other controls keep their own mouse handling).
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;

protected:
    // The widget a derived control created; the control owns it.
    void attachNative(toolkit_detail::ControlNative* native);
    virtual bool takesFocus() const { return false; }

private:
    friend struct toolkit_detail::Access;
    friend class TWinControl;
    void applyHint();
    void applyFont();

    std::unique_ptr<TFont> font_;
    toolkit_detail::ControlNative* native_ = nullptr;
    TWinControl* parent_ = nullptr;
    std::string hint_;
    int showHint_ = -1;  // -1: as the parent
    int tabOrder_ = -1;
    TColor color_ = clBtnFace;
    bool visible_ = true;
    bool fontSet_ = false;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int i) const { return controls_.at(static_cast<std::size_t>(i)); }
    bool GetTabStop() const { return tabStop_; }
    void SetTabStop(bool v);
    TProperty<TWinControl, bool, &TWinControl::GetTabStop, &TWinControl::SetTabStop> TabStop{this};
    void SetFocus();
    bool Focused() const;

protected:
    bool takesFocus() const override { return tabStop_; }

private:
    friend class TControl;
    void insertControl(TControl* c);
    void removeControl(TControl* c);
    void updateTabChain();
    std::vector<TControl*> controls_;
    bool tabStop_ = false;
};

// A push button; "&" in the caption marks the accelerator key.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);
    std::string GetCaption() const override;
    void SetCaption(std::string v) override;
    // When set, a click also sets the form's ModalResult.
    TModalResult ModalResult = mrNone;
    TNotifyEvent OnClick;
    // Raises OnClick as a click would.
    void Click();
};

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);
    std::string GetCaption() const override;
    void SetCaption(std::string v) override;
    bool GetAutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool GetTransparent() const { return transparent_; }
    void SetTransparent(bool v);
    void SetColor(TColor c) override;
    TProperty<TLabel, bool, &TLabel::GetAutoSize, &TLabel::SetAutoSize> AutoSize{this};
    TProperty<TLabel, bool, &TLabel::GetTransparent, &TLabel::SetTransparent> Transparent{this};

private:
    friend class TControl;
    void fit();
    bool autoSize_ = true;
    bool transparent_ = true;
};

class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner);
    std::string GetCaption() const override;
    void SetCaption(std::string v) override;
    bool GetReadOnly() const;
    void SetReadOnly(bool v);
    TProperty<TEdit, bool, &TEdit::GetReadOnly, &TEdit::SetReadOnly> ReadOnly{this};
    // Raised after every change of the text, by the user or by code.
    TNotifyEvent OnChange;
};

// Lines is the memo's text: the widget only shows it and follows it once per
// event after it changed; an editable memo writes what the user types back
// into it, with CR LF line breaks. A big text (over 2 MB or 20,000 lines) is
// drawn line by line, only the lines in sight, and takes no typing.
class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* AOwner);
    ~TMemo() override;
    TStrings* const Lines;
    std::string GetCaption() const override;  // Text: the whole text of Lines
    void SetCaption(std::string v) override;
    void Clear();
    bool GetReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    TScrollStyle GetScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle v);
    bool GetWordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    TProperty<TMemo, bool, &TMemo::GetReadOnly, &TMemo::SetReadOnly> ReadOnly{this};
    TProperty<TMemo, TScrollStyle, &TMemo::GetScrollBars, &TMemo::SetScrollBars> ScrollBars{this};
    TProperty<TMemo, bool, &TMemo::GetWordWrap, &TMemo::SetWordWrap> WordWrap{this};
    // Raised after the user changed the text.
    TNotifyEvent OnChange;

private:
    friend struct toolkit_detail::Access;
    static constexpr int kFrameMs = 16;
    void changedLater();
    void refresh();
    void flush();  // a refresh due now
    void userEdited();
    void applyView();
    void applyReadOnly();
    std::unique_ptr<TStrings> lines_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::uint64_t shownVersion_ = 0;  // the text's version the widget shows
    std::chrono::steady_clock::time_point shownAt_{};
    std::size_t shownSize_ = 0;
    std::size_t shownLastLine_ = 0;
    bool shownEndsWithCr_ = false;
    bool refreshPending_ = false;
    bool readOnly_ = false;
    bool wordWrap_ = true;
    bool refreshing_ = false;
    bool cut_ = false;         // a line is too long to show whole
    bool lines_view_ = false;  // the text is too big for a document: drawn line by line
    TScrollStyle scrollBars_ = ssNone;
};

// Up/down arrows. Position, Min and Max are 16-bit values (saturated).
// An arrow click raises OnChanging; when allowed it steps Position by
// Increment within Min..Max and shows Position in the Associate edit. With
// Max below Min the range is empty and the arrows leave Position as it is.
class TUpDown : public TWinControl {
public:
    explicit TUpDown(TComponent* AOwner);
    int GetMin() const { return min_; }
    void SetMin(int v);
    int GetMax() const { return max_; }
    void SetMax(int v);
    int GetPosition() const { return position_; }
    void SetPosition(int v);
    int GetIncrement() const { return increment_; }
    void SetIncrement(int v) { increment_ = v; }
    TWinControl* GetAssociate() const { return associate_; }
    void SetAssociate(TWinControl* edit);
    TProperty<TUpDown, int, &TUpDown::GetMin, &TUpDown::SetMin> Min{this};
    TProperty<TUpDown, int, &TUpDown::GetMax, &TUpDown::SetMax> Max{this};
    TProperty<TUpDown, int, &TUpDown::GetPosition, &TUpDown::SetPosition> Position{this};
    TProperty<TUpDown, int, &TUpDown::GetIncrement, &TUpDown::SetIncrement> Increment{this};
    TProperty<TUpDown, TWinControl*, &TUpDown::GetAssociate, &TUpDown::SetAssociate> Associate{this};
    TUDChangingEvent OnChanging;
    TUDClickEvent OnClick;

    // What an arrow click does (btNext = up).
    void ArrowClick(TUDBtnType button);

private:
    void showInAssociate();
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int increment_ = 1;
    TWinControl* associate_ = nullptr;
};

// Position runs from Min to Max - max(PageSize - 1, 0).
class TScrollBar : public TWinControl {
public:
    explicit TScrollBar(TComponent* AOwner);
    TScrollBarKind GetKind() const { return kind_; }
    void SetKind(TScrollBarKind v);
    int GetMin() const { return min_; }
    void SetMin(int v);
    int GetMax() const { return max_; }
    void SetMax(int v);
    int GetPosition() const;
    void SetPosition(int v);
    int GetPageSize() const { return pageSize_; }
    void SetPageSize(int v);
    int GetSmallChange() const { return smallChange_; }
    void SetSmallChange(int v);
    int GetLargeChange() const { return largeChange_; }
    void SetLargeChange(int v);
    void SetParams(int APosition, int AMin, int AMax);
    TProperty<TScrollBar, TScrollBarKind, &TScrollBar::GetKind, &TScrollBar::SetKind> Kind{this};
    TProperty<TScrollBar, int, &TScrollBar::GetMin, &TScrollBar::SetMin> Min{this};
    TProperty<TScrollBar, int, &TScrollBar::GetMax, &TScrollBar::SetMax> Max{this};
    TProperty<TScrollBar, int, &TScrollBar::GetPosition, &TScrollBar::SetPosition> Position{this};
    TProperty<TScrollBar, int, &TScrollBar::GetPageSize, &TScrollBar::SetPageSize> PageSize{this};
    TProperty<TScrollBar, int, &TScrollBar::GetSmallChange, &TScrollBar::SetSmallChange> SmallChange{this};
    TProperty<TScrollBar, int, &TScrollBar::GetLargeChange, &TScrollBar::SetLargeChange> LargeChange{this};
    // Raised whenever Position changes, by the user or by code.
    TNotifyEvent OnChange;

private:
    void applyRange();
    TScrollBarKind kind_ = sbHorizontal;
    int min_ = 0;
    int max_ = 100;
    int pageSize_ = 0;
    int smallChange_ = 1;
    int largeChange_ = 1;
};

class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* AOwner);
    std::string GetCaption() const override;
    void SetCaption(std::string v) override;
    bool GetChecked() const;
    void SetChecked(bool v);
    TProperty<TCheckBox, bool, &TCheckBox::GetChecked, &TCheckBox::SetChecked> Checked{this};
    // Raised whenever Checked changes, by the user or by code.
    TNotifyEvent OnClick;
};

// A plain rectangle filled with Color (default clBtnFace); a bevel is drawn
// unless BevelOuter and BevelInner are bvNone; the caption, if any, centred.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* AOwner);
    std::string GetCaption() const override { return caption_; }
    void SetCaption(std::string v) override;
    void SetColor(TColor c) override;
    TBevelCut GetBevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut v);
    TBevelCut GetBevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut v);
    TProperty<TPanel, TBevelCut, &TPanel::GetBevelOuter, &TPanel::SetBevelOuter> BevelOuter{this};
    TProperty<TPanel, TBevelCut, &TPanel::GetBevelInner, &TPanel::SetBevelInner> BevelInner{this};

private:
    friend struct toolkit_detail::Access;
    std::string caption_;
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
};

// ---- timer ----------------------------------------------------------------

// A precise timer. It runs while Enabled and Interval > 0; Interval is in
// milliseconds, and one below what the platform can do just ticks as fast
// as it can. Switching Enabled off and on (also inside OnTimer) restarts
// the interval.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool v);
    int GetInterval() const { return interval_; }
    void SetInterval(int ms);
    TProperty<TTimer, bool, &TTimer::GetEnabled, &TTimer::SetEnabled> Enabled{this};
    TProperty<TTimer, int, &TTimer::GetInterval, &TTimer::SetInterval> Interval{this};
    TNotifyEvent OnTimer;

private:
    friend struct toolkit_detail::Access;
    struct Native;
    void update();
    std::unique_ptr<Native> native_;
    bool enabled_ = true;
    int interval_ = 1000;
};

// ---- form -----------------------------------------------------------------

// A window. Closing the main form (Close or the close box) ends the program;
// closing any other form hides it (OnClose may change that). OnCreate runs
// after the constructor, inside the guard, when the form is created through
// TApplication::CreateForm or TForm::Create.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    // Creates a form and runs its OnCreate, as the application does.
    template <class F>
    static F* Create(TComponent* AOwner) {
        F* form = new F(AOwner);
        form->DoCreate();
        return form;
    }

    std::string GetCaption() const override;
    void SetCaption(std::string v) override;
    void SetLeft(int v) override;
    void SetTop(int v) override;
    void SetWidth(int v) override;
    void SetHeight(int v) override;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    int GetClientWidth() const;
    void SetClientWidth(int v);
    int GetClientHeight() const;
    void SetClientHeight(int v);
    TFormBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle v);
    bool GetVisible() const override;
    void SetVisible(bool v) override;
    void SetColor(TColor c) override;
    TModalResult GetModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult v);

    TProperty<TForm, int, &TForm::GetClientWidth, &TForm::SetClientWidth> ClientWidth{this};
    TProperty<TForm, int, &TForm::GetClientHeight, &TForm::SetClientHeight> ClientHeight{this};
    TProperty<TForm, TFormBorderStyle, &TForm::GetBorderStyle, &TForm::SetBorderStyle> BorderStyle{this};
    // Setting a result other than mrNone ends ShowModal.
    TProperty<TForm, TModalResult, &TForm::GetModalResult, &TForm::SetModalResult> ModalResult{this};

    void Show();
    void Hide();
    // Shows the form modally and runs a nested event loop (timers keep
    // ticking) until the form is closed or hidden or ModalResult is set;
    // returns ModalResult (mrCancel after Close).
    TModalResult ShowModal();
    void Close();
    bool Modal() const { return modal_; }

    // Runs OnCreate inside the guard (once).
    void DoCreate();

    // Callable from any thread: runs f on the UI thread later, in posting
    // order, without waiting; f is dropped if the form is destroyed first.
    void Post(std::function<void()> f);

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseEvent OnClose;
    TNotifyEvent OnDestroy;

private:
    friend struct toolkit_detail::Access;
    void closeRequested(bool& accept);
    void hidden();
    void applyFixedSize();
    TFormBorderStyle borderStyle_ = bsSizeable;
    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    bool created_ = false;
};

// ---- mouse, application ---------------------------------------------------

class TMouse : public TObject {
public:
    // The control that holds the mouse: set when a button goes down on a
    // control, cleared when the last button comes up or by assigning nullptr.
    TControl* GetCapture() const { return capture_; }
    void SetCapture(TControl* c);
    TProperty<TMouse, TControl*, &TMouse::GetCapture, &TMouse::SetCapture> Capture{this};

private:
    friend struct toolkit_detail::Access;
    TControl* capture_ = nullptr;
};
extern TMouse* Mouse;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Creates the platform's application object when there is none yet.
    void Initialize();
    // Creates a form owned by the application into ref; the first form
    // becomes MainForm. OnCreate runs inside the guard.
    template <class F>
    void CreateForm(F*& ref) {
        F* form = new F(this);
        ref = form;
        formCreated(form);
        form->DoCreate();
    }
    // Shows the main form and processes events until the main form closes
    // or Terminate is called.
    void Run();
    void Terminate();
    bool GetTerminated() const { return terminated_; }
    TReadProperty<TApplication, bool, &TApplication::GetTerminated> Terminated{this};
    // Handles the events waiting now.
    void ProcessMessages();

    TForm* GetMainForm() const { return mainForm_; }
    TReadProperty<TApplication, TForm*, &TApplication::GetMainForm> MainForm{this};
    std::string GetTitle() const { return title_; }
    void SetTitle(std::string v);
    TProperty<TApplication, std::string, &TApplication::GetTitle, &TApplication::SetTitle> Title{this};

    // The standard error box: a modal message box with the message text.
    void ShowException(const Exception& E);
    // Called inside a catch block: passes the exception in flight to
    // OnException when set, otherwise to ShowException. A std::exception
    // shows its what(), any other object an empty message.
    void HandleException(TObject* Sender);
    // The guard around every handler the toolkit calls.
    void Guarded(TObject* Sender, const std::function<void()>& f);
    TExceptionEvent OnException;

    // Callable from any thread: runs f on the UI thread later, in posting
    // order, never waiting; f is dropped when context (if not null) has been
    // destroyed by then.
    void Post(TComponent* context, std::function<void()> f);

private:
    friend class TForm;
    friend struct toolkit_detail::Access;
    void formCreated(TForm* form);
    void formClosed(TForm* form);
    TForm* mainForm_ = nullptr;
    std::string title_;
    bool terminated_ = false;
    int loopDepth_ = 0;
};
extern TApplication* Application;
