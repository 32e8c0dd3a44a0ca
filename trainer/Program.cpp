#include "trainer/Program.h"

#include "platform/rtl/rtl.h"
#include "platform/toolkit/toolkit.h"
#include "trainer/Unit1.h"
#include "trainer/Unit2.h"
#include "trainer/Unit3.h"

int spustTrenera(PravidloUceni pravidlo) {
    try {
        LoadFormatSettings();
        Application->Initialize();
        Application->CreateForm(Form1, pravidlo);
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
