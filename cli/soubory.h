// Writing the command line's files: the bytes the safe way of every save
// (a failed save leaves the old file whole), the check of every output
// before any work, and the errors in Czech (the system's own in files/chyby.h).
#pragma once

#include <string>
#include <vector>

#include "files/chyby.h"
#include "platform/rtl/rtl.h"

// EFCreateError when the file cannot be written.
void ulozSoubor(const std::string& soubor, const std::string& bajty);

// Throws EFCreateError for a target that cannot possibly be written (a
// folder, a folder that does not exist), before any long work is done.
void overCil(const std::string& soubor, const char* coToJe);

// One file a command writes: its name and what it is ("Export", "Záznam").
struct Vystup {
    std::string soubor;
    const char* coToJe;
};

// Refuses, before any work, outputs that cannot be written or would clobber
// something: an empty name, a folder, a missing folder, a file the user may
// not write, a new file in a folder that takes none (for a dangling link:
// its file's folder), a link a save does not follow (WalkLinks), two
// outputs that are one file, an output that is one of the inputs. Files are
// compared by device and inode (a file yet to be made, a dangling link's
// too, by its folder's and its own name), so links and other spellings of a
// name count as the same file. EFCreateError naming the file. A command
// lists only the outputs it was given (or writes by default); empty inputs
// are skipped.
void overVystupy(const std::vector<Vystup>& vystupy, const std::vector<std::string>& vstupy);

// A number conversion's message (English, as the windows show it) in
// Czech; any other message as it is.
std::string ceskaZprava(const std::string& zprava);

// An error in Czech: a file error worded from its parts (what failed, why,
// the names), never from its English text; any other by its message.
std::string ceskaZprava(const Exception& e);
