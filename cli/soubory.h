// Writing the command line's files: the bytes the safe way of every save
// (a failed save leaves the old file whole), and an early check of a target.
#pragma once

#include <string>

// EFCreateError when the file cannot be written.
void ulozSoubor(const std::string& soubor, const std::string& bajty);

// Throws EFCreateError for a target that cannot possibly be written (a
// folder, a folder that does not exist), before any long work is done.
void overCil(const std::string& soubor, const char* coToJe);
