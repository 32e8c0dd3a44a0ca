// The controls a window is built from: TControl and TWinControl, then the
// button, label, edit, memo, up/down arrows, scroll bar, check box, panel,
// and the timer. Each stands on a Qt widget the toolkit keeps out of sight.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/properties.h"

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

    void Repaint();
    void Invalidate();

    // Mouse events of the control (delivered to panels, labels and forms;
    // other controls keep their own mouse handling).
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;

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
    bool Focused() const;

protected:
    // Controls that take the focus set this in their constructor.
    void SetTabStop(bool v);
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
    void SetColor(TColor c) override;

private:
    friend class TControl;
    void fit();  // sizes the label to its caption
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
    static constexpr int k_frameMs = 16;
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
// An arrow click raises OnChanging; when allowed it steps Position by one
// within Min..Max and shows Position in the Associate edit. With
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
    TWinControl* GetAssociate() const { return associate_; }
    void SetAssociate(TWinControl* edit);
    TProperty<TUpDown, int, &TUpDown::GetMin, &TUpDown::SetMin> Min{this};
    TProperty<TUpDown, int, &TUpDown::GetMax, &TUpDown::SetMax> Max{this};
    TProperty<TUpDown, int, &TUpDown::GetPosition, &TUpDown::SetPosition> Position{this};
    TProperty<TUpDown, TWinControl*, &TUpDown::GetAssociate, &TUpDown::SetAssociate> Associate{this};
    TUDChangingEvent OnChanging;

    // What an arrow click does (btNext = up).
    void ArrowClick(TUDBtnType button);

private:
    void showInAssociate();
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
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
    TProperty<TScrollBar, TScrollBarKind, &TScrollBar::GetKind, &TScrollBar::SetKind> Kind{this};
    TProperty<TScrollBar, int, &TScrollBar::GetMin, &TScrollBar::SetMin> Min{this};
    TProperty<TScrollBar, int, &TScrollBar::GetMax, &TScrollBar::SetMax> Max{this};
    TProperty<TScrollBar, int, &TScrollBar::GetPosition, &TScrollBar::SetPosition> Position{this};
    TProperty<TScrollBar, int, &TScrollBar::GetPageSize, &TScrollBar::SetPageSize> PageSize{this};
    // Raised whenever Position changes, by the user or by code.
    TNotifyEvent OnChange;

private:
    void applyRange();
    TScrollBarKind kind_ = sbHorizontal;
    int min_ = 0;
    int max_ = 100;
    int pageSize_ = 0;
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
// unless BevelOuter is bvNone; the caption, if any, centred.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* AOwner);
    std::string GetCaption() const override { return caption_; }
    void SetCaption(std::string v) override;
    void SetColor(TColor c) override;
    TBevelCut GetBevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut v);
    TProperty<TPanel, TBevelCut, &TPanel::GetBevelOuter, &TPanel::SetBevelOuter> BevelOuter{this};

private:
    friend struct toolkit_detail::Access;
    std::string caption_;
    TBevelCut bevelOuter_ = bvRaised;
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
