// The training set file "Vzory.txt" in the current directory.
#pragma once

#include "platform/toolkit/core/TStrings.h"

// Replaces the list with the lines of "Vzory.txt"; EFOpenError leaves it as it was.
void nactiMnozinu(TStrings& mnozina);

// Writes the list's text byte for byte to "Vzory.txt"; EFCreateError keeps
// the previous file whole.
void ulozMnozinu(const TStrings& mnozina);
