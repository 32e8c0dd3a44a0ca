// The training set file "Vzory.txt" in the current directory.
#pragma once

#include <string>

#include "platform/toolkit/core/TStrings.h"

constexpr const char* souborVzoru = "Vzory.txt";

// Replaces the list with the lines of the file; EFOpenError leaves it as it was.
void nactiMnozinu(TStrings& mnozina, const std::string& soubor = souborVzoru);

// Writes the list's text byte for byte to the file; EFCreateError keeps the
// previous file whole where the save can do that (WriteWholeFile).
//
// A save that changes the file first keeps the previous one as "<file>~"
// (one generation), so a set replaced by mistake can be had back. Where the
// folder takes no new file and there is no "<file>~" yet, the save goes on
// without it, as a plain save would; any other failure to keep it stops the
// save with its error, the file untouched.
void ulozMnozinu(const TStrings& mnozina, const std::string& soubor = souborVzoru);
