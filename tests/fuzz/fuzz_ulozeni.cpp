// libFuzzer target: the save/load round trip. Any text saved as "Vzory.txt"
// is on disk byte for byte, loads back with every break as CR LF, keeps the
// previous file as "Vzory.txt~" when it changes it, and leaves no temporary;
// a weights export is written exactly when every value is finite.
#include <dirent.h>
#include <unistd.h>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/TrenovaciMnozina.h"
#include "files/Vahy.h"
#include "network/NeuronovaSit.h"
#include "platform/rtl/rtl.h"
#include "platform/toolkit/core/TStrings.h"
#include "tests/support/TempDir.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_ulozeni: %s\n", what);
        std::abort();
    }
}

// A private folder by absolute path (in memory where there is one); the
// working directory never changes. Removed at exit.
std::string in(const char* name) {
    static const wbtest::TempDir folder("fuzz-ulozeni", ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    return folder / name;
}

bool exists(const std::string& name) { return ::access(name.c_str(), F_OK) == 0; }

// Whether a save's temporary (".Vzory.txt.<random>.tmp", or a backup's) is left in the folder.
bool temporaryLeft() {
    const std::string folder = in("");
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    bool found = false;
    while (const dirent* e = ::readdir(d))
        if (std::strncmp(e->d_name, ".Vzory.txt", 10) == 0) found = true;
    ::closedir(d);
    return found;
}

std::string contents(const std::string& name) { return wbtest::readFile(name); }

// What a load makes of the bytes: every CR LF, lone CR and lone LF a CR LF.
std::string crlf(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            out += "\r\n";
        } else {
            out += bytes[i];
        }
    }
    return out;
}

void roundTrip(const std::string& text) {
    const std::string vzory = in("Vzory.txt"), zaloha = in("Vzory.txt~");
    ::unlink(vzory.c_str());
    ::unlink(zaloha.c_str());
    TStrings a;
    a.SetText(text);
    ulozMnozinu(a, vzory);
    check(contents(vzory) == text, "saved bytes differ from the text");
    check(!exists(zaloha), "a backup without a previous file");
    check(!temporaryLeft(), "temporary left behind");

    TStrings b;
    nactiMnozinu(b, vzory);
    check(b.Text() == crlf(text), "loaded text is not the CR LF form of the saved one");
    ulozMnozinu(b, vzory);
    check(contents(vzory) == b.Text(), "second save differs");
    if (b.Text() == text) check(!exists(zaloha), "an unchanged save made a backup");
    else check(contents(zaloha) == text, "backup is not the previous file");
}

void exportWeights(const uint8_t* data, size_t size) {
    NeuronovaSit sit;
    std::memcpy(sit.vystPrahy, data, std::min(size, sizeof sit.vystPrahy));
    bool finite = true;
    for (float v : sit.vystPrahy) finite = finite && std::isfinite(v);
    TStrings m1, m2, m3, m4;
    SeznamyVah lists{m1, m2, m3, m4};
    vypisVah(sit, lists);
    const std::string m4Text = m4.Text();
    ExportVah e;
    e.vypsano();
    const std::string file = in("Koeficienty.txt");
    std::FILE* f = std::fopen(file.c_str(), "wb");
    check(f && std::fputs("old", f) >= 0 && std::fclose(f) == 0, "write the old export");
    try {
        e.uloz(lists, file);
        check(finite, "a non-finite value was exported");
        check(contents(file) == m1.Text(), "export file differs from the list");
    } catch (const EFCreateError&) {
        check(finite, "a non-finite value reached the file");
    } catch (const Exception&) {
        check(!finite, "a finite export was refused");
        check(m4.Text() == m4Text, "a refused export changed the lists");
        check(contents(file) == "old", "a refused export touched the file");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    roundTrip(std::string(reinterpret_cast<const char*>(data), size));
    exportWeights(data, size);
    return 0;
}
