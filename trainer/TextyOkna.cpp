/*
 * Computes errors in steps of 0.01 from scroll positions, 11 giving 0.1, and formats the label
 * texts.
 */
#include "trainer/TextyOkna.h"

double pozadovanaChybaZPozice(int pozice) { return pozice * 0.01 - 0.01; }

std::string textPozadovaneChyby(double pozadChyba) { return "Požadovaná chyba E = " + FloatToStr(pozadChyba); }

std::string textCasuUceni(TDateTime casUceni) { return "Celkový čas učení " + TimeToStr(casUceni); }
