// The main window's texts and the mapping of its scroll bar; Qt-free, so
// that they are tested without a window.
#pragma once

#include <string>

#include "platform/rtl/rtl.h"

// Scroll bar position 1..501 to the required error 0..5.
double pozadovanaChybaZPozice(int pozice);

// The texts the window shows.
std::string textPozadovaneChyby(double pozadChyba);  // "Požadovaná chyba E = 0,1"
std::string textCasuUceni(TDateTime casUceni);       // "Celkový čas učení 0:01:05"
