// Program start of nettrain and nettrain-p: the same three windows; the main
// window trains with the learning-rate rule its program hands over.
#pragma once

#include "network/trenink.h"

// Creates the windows and runs the application until the main window closes.
int spustTrenera(PravidloUceni pravidlo);
