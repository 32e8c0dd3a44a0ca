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
// (one generation, zalohuj), so a set replaced by mistake can be had back.
// Returns what zalohuj warns of ("" when the backup was written or not needed).
std::string ulozMnozinu(const TStrings& mnozina, const std::string& soubor = souborVzoru);

// Keeps the regular file `soubor` as "<soubor>~" before a save writes
// novyText over it: a new file renamed over the backup's name, never written
// through it (WriteBackup). Nothing is done when the file is missing, may
// not be written or already holds novyText. A backup name that is a link, a
// folder, another user's file, a file with another link or too long a name
// is left alone, and so is a folder that takes no new file, and a file the
// user may write but not read has none: the save goes on without a backup
// and the returned message says so, the reason with it. EFCreateError when
// the copy itself fails: the save must not go on, the file untouched.
std::string zalohuj(const std::string& soubor, const std::string& novyText);
