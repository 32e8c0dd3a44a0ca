// The system's file errors in Czech, for every message that names one.
#pragma once

#include <string>

// A system error number in Czech: "přístup odepřen"; an unusual one as
// "systémová chyba ENAME".
std::string textChyby(int chyba);
