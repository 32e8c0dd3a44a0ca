#include "trainer/TrenovaciMnozina.h"

namespace {
const char* const souborVzoru = "Vzory.txt";
}

void nactiMnozinu(TStrings& mnozina) { mnozina.LoadFromFile(souborVzoru); }

void ulozMnozinu(const TStrings& mnozina) { mnozina.SaveToFile(souborVzoru); }
