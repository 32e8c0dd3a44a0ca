// Program start of mcu-link. seriovyPort, a static object of Unit1, exists
// before the application.
#include "mculink/Unit1.h"

int main() {
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
    // Ends the port thread while the application it posts to still exists
    // (the window may have been closed with the port open).
    seriovyPort.close_port();
    seriovyPort.set_event_handler(nullptr);
    return 0;
}
