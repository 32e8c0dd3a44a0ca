// TForm: a window holding controls, shown plainly or modally, with the
// cross-thread Post for calls into it.
#pragma once

#include <functional>
#include <string>

#include "platform/toolkit/controls.h"

// ---- form -----------------------------------------------------------------

// A window. Closing the main form (Close or the close box) ends the program;
// closing any other form hides it. OnCreate runs after the constructor,
// inside the guard, when the form is created through
// TApplication::CreateForm.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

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

private:
    friend struct toolkit_detail::Access;
    void closeRequested();
    void hidden();
    void applyFixedSize();
    TFormBorderStyle borderStyle_ = bsSizeable;
    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    bool created_ = false;
};
