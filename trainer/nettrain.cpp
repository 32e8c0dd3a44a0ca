// Program start of nettrain and nettrain-p (the same sources; the learning-rate
// rule is chosen when the program is built).
#include "platform/rtl/rtl.h"
#include "platform/toolkit/toolkit.h"
#include "trainer/Unit1.h"
#include "trainer/Unit2.h"
#include "trainer/Unit3.h"

int main() {
    try {
        LoadFormatSettings();
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->CreateForm(Form3);
        Application->CreateForm(Form2);
        Application->Run();
    } catch (...) {
        // Shown as the application shows any exception; a thrown object that
        // is not one shows with an empty message.
        Application->HandleException(Application);
    }
    return 0;
}
