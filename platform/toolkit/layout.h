// A declarative layout: a window's controls as one block that reads like the
// control table of the window, in the form's constructor.
//
//   TLayout<TForm1>(this)
//     .Form("Neuronová síť", 0, 0, 829, 516).BorderStyle(bsSingle).Font("Tahoma", -11)
//         .ShowHint(true).OnCreate(&TForm1::FormCreate)
//     (BInit, 8, 483, 75, 25, "Inicializace", "Provede reset programu").OnClick(&TForm1::BInitClick)
//     (Memo1, 8, 318, 225, 99, "", "Výstup").ReadOnly().ScrollBars(ssVertical)
//     (SBEpoz, 7, 454, 185, 16).Kind(sbHorizontal).Range(1, 501).Position(1).OnChange(&TForm1::SBEpozChange)
//     (Label1, 252, 250, "Chyba").Font("MS Sans Serif", -13)
//     (Timer1).Enabled(false).Interval(1).OnTimer(&TForm1::Timer1Timer);
//
// Each entry creates the control into the form's field (owner and parent:
// the form), places it, sets caption and hint, then the settings that
// follow, and binds the handlers. Controls that take
// focus enter the tab order in the order of the entries.
#pragma once

#include <string>
#include <type_traits>

#include "platform/toolkit/toolkit.h"

template <class F>
class TLayout {
public:
    explicit TLayout(F* form) : form_(form) {}

    template <class C>
    class Item {
    public:
        Item(TLayout* layout, C* control) : layout_(layout), c_(control) {}

        // The next entry of the table.
        template <class D, class... A>
        Item<D> operator()(D*& field, A&&... args) {
            return (*layout_)(field, std::forward<A>(args)...);
        }
        // One setter a line, like the entries they set.
        // clang-format off
        Item& Text(const std::string& v) { c_->Text = v; return *this; }
        Item& ShowHint(bool v = true) { c_->ShowHint = v; return *this; }
        Item& Enabled(bool v = true) { c_->Enabled = v; return *this; }
        Item& Visible(bool v = true) { c_->Visible = v; return *this; }
        Item& TabOrder(int v) { c_->TabOrder = v; return *this; }
        Item& Color(TColor v) { c_->Color = v; return *this; }
        // Height in pixels, negative for the character height (-11 = 8 pt).
        Item& Font(const std::string& name, int height) {
            c_->Font->Name = name;
            c_->Font->Height = height;
            return *this;
        }
        Item& FontSize(const std::string& name, int points) {
            c_->Font->Name = name;
            c_->Font->Size = points;
            return *this;
        }
        Item& ReadOnly(bool v = true) { c_->ReadOnly = v; return *this; }
        Item& ScrollBars(TScrollStyle v) { c_->ScrollBars = v; return *this; }
        Item& WordWrap(bool v = true) { c_->WordWrap = v; return *this; }
        Item& Checked(bool v = true) { c_->Checked = v; return *this; }
        Item& Kind(TScrollBarKind v) { c_->Kind = v; return *this; }
        Item& Range(int min, int max) { c_->Min = min; c_->Max = max; return *this; }
        Item& Position(int v) { c_->Position = v; return *this; }
        Item& PageSize(int v) { c_->PageSize = v; return *this; }
        Item& Associate(TWinControl* v) { c_->Associate = v; return *this; }
        Item& Interval(int ms) { c_->Interval = ms; return *this; }
        Item& BevelOuter(TBevelCut v) { c_->BevelOuter = v; return *this; }
        Item& ModalResult(TModalResult v) { c_->ModalResult = v; return *this; }
        Item& BorderStyle(TFormBorderStyle v) { c_->BorderStyle = v; return *this; }

        // Handlers: a method of the form (&TForm1::BInitClick) or any callable.
        template <class M> Item& OnClick(M m) { c_->OnClick = bind(m); return *this; }
        template <class M> Item& OnChange(M m) { c_->OnChange = bind(m); return *this; }
        template <class M> Item& OnChanging(M m) { c_->OnChanging = bind(m); return *this; }
        template <class M> Item& OnTimer(M m) { c_->OnTimer = bind(m); return *this; }
        template <class M> Item& OnMouseDown(M m) { c_->OnMouseDown = bind(m); return *this; }
        template <class M> Item& OnMouseMove(M m) { c_->OnMouseMove = bind(m); return *this; }
        template <class M> Item& OnCreate(M m) { c_->OnCreate = bind(m); return *this; }
        // clang-format on

    private:
        template <class M>
        auto bind(M m) {
            if constexpr (std::is_member_function_pointer_v<M>) return Handler(layout_->form_, m);
            else return m;
        }
        TLayout* layout_;
        C* c_;
    };

    // The form itself: caption, position and client size.
    Item<F> Form(const std::string& caption, int left, int top, int clientWidth, int clientHeight) {
        form_->Caption = caption;
        form_->Left = left;
        form_->Top = top;
        form_->ClientWidth = clientWidth;
        form_->ClientHeight = clientHeight;
        return Item<F>(this, form_);
    }

    // A control with its place and size.
    template <class C>
    Item<C> operator()(C*& field, int left, int top, int width, int height, const std::string& caption = std::string(),
                       const std::string& hint = std::string()) {
        C* c = create(field);
        c->SetBounds(left, top, width, height);
        if (!caption.empty()) c->Caption = caption;
        if (!hint.empty()) c->Hint = hint;
        return Item<C>(this, c);
    }
    // A control that sizes itself to its caption (a label).
    template <class C>
    Item<C> operator()(C*& field, int left, int top, const std::string& caption) {
        C* c = create(field);
        c->Left = left;
        c->Top = top;
        c->Caption = caption;
        return Item<C>(this, c);
    }
    // A component without a place (a timer).
    template <class C>
    Item<C> operator()(C*& field) {
        return Item<C>(this, create(field));
    }

private:
    template <class C>
    C* create(C*& field) {
        C* c = new C(form_);
        field = c;
        if constexpr (std::is_base_of_v<TControl, C>) c->Parent = form_;
        return c;
    }
    F* form_;
};
