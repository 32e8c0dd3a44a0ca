// The one application (Application) and the mouse (Mouse): forms created
// and run, the guard around every handler with its error box, and calls
// handed over to the UI thread from any thread.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/toolkit/forms.h"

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
    // becomes MainForm. OnCreate runs inside the guard. Arguments after
    // ref go to the form's constructor after its owner.
    template <class F, class... A>
    void CreateForm(F*& ref, A&&... args) {
        F* form = new F(this, std::forward<A>(args)...);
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
    TExceptionEvent OnException;

    // Callable from any thread: runs f on the UI thread later, in posting
    // order, never waiting; f is dropped when context (if not null) has been
    // destroyed by then.
    void Post(TComponent* context, std::function<void()> f);

private:
    friend class TForm;
    friend struct toolkit_detail::Access;
    void formCreated(TForm* form);
    TForm* mainForm_ = nullptr;
    std::string title_;
    bool terminated_ = false;
};
extern TApplication* Application;
