// The little JSON the command line prints for scripts.
#pragma once

#include <string>

// A JSON string: quotes, backslashes and control characters escaped; bytes
// that are not UTF-8 become U+FFFD, so the output stays valid JSON.
std::string jsonText(const std::string& s);
// The shortest number that reads back as the same float / double.
std::string jsonCislo(float x);
std::string jsonCislo(double x);
