// Reading an exported "Koeficienty.txt" back into a network: the four C array
// definitions that "Uložit" writes, every value as a C compiler reads it (the
// decimal constant to double, then to float), so the network read equals the
// one the firmware is built from, bit for bit. Qt-free.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "network/NeuronovaSit.h"
#include "platform/rtl/rtl.h"

// The text is not an export of this network. The message says where (line,
// array, element) and what is wrong: a wrong size, a value that is not a
// number or out of range, the text ending too early, something unexpected.
class EChybnyExport : public Exception {
public:
    using Exception::Exception;
};

// The four arrays of an export, in the order the file holds them: the one
// weights type of the system (the export, the firmware profiles, eval).
// Value-initialise it ({}) for zeros.
struct VahyExportu {
    float wSkryt[k_neur_vstup][k_neur_skryt];
    float wVyst[k_neur_skryt][k_neur_vystup];
    float skrytPrahy[k_neur_skryt];
    float vystPrahy[k_neur_vystup];
};

// An export is about 20 kB; anything this large is not one.
constexpr std::size_t k_nejvetsiExport = 1 << 20;

// Parses the text of an export. Between the tokens any white space is
// allowed (the file's CR, CR LF or LF); the sizes may be written as the
// export writes them (k_neur_vstup, ...) or as numbers; each value is a C
// decimal constant with an optional sign and an optional f suffix, and must
// be finite as a float. Throws EChybnyExport.
VahyExportu ctiVahy(std::string_view text);

// Reads the file and parses it. EFOpenError when it cannot be read, is not a
// regular file or is larger than k_nejvetsiExport; EChybnyExport as above.
VahyExportu nactiVahy(const std::string& soubor);

// The two ways between the weights and the network record: the record's
// four arrays, and the weights put into a record (nothing else of it changes).
VahyExportu vahySite(const NeuronovaSit& sit);
void pouzijVahy(const VahyExportu& vahy, NeuronovaSit& sit);
