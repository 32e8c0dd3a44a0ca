// libFuzzer target: mcu-avr's check of a firmware file. A refused input gets
// a message a terminal can show; an accepted one, where simavr is built in,
// is read by simavr's own ELF reader, which must neither crash nor fail (the
// check is there so that it never sees what it cannot read). The input also
// goes through the terminal-safe copy of text.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/avr_elf.h"

#ifdef WB_FUZZ_SIMAVR
#include <sim_elf.h>
#endif

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_elf: %s\n", what);
        std::abort();
    }
}

// No control byte, C1 control or broken UTF-8 sequence in s.
bool tisknutelne(const char* s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        if (*p < 0x20 || *p == 0x7F) return false;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const std::size_t n = *p >= 0xF0 ? 4 : *p >= 0xE0 ? 3 : *p >= 0xC2 ? 2 : 0;
        if (n == 0) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((p[k] & 0xC0) != 0x80) return false;
        if (n == 2 && p[0] == 0xC2 && p[1] < 0xA0) return false;
        p += n;
    }
    return true;
}

#ifdef WB_FUZZ_SIMAVR
void ticho(avr_t*, int, const char*, va_list) {}

void precti_simavrem(const uint8_t* data, size_t size) {
    avr_global_logger_set(ticho);
    const int fd = memfd_create("fuzz_elf", 0);
    check(fd >= 0, "no memfd");
    check(write(fd, data, size) == static_cast<ssize_t>(size), "memfd write");
    char cesta[64];
    std::snprintf(cesta, sizeof cesta, "/proc/self/fd/%d", fd);
    elf_firmware_t f;
    std::memset(&f, 0, sizeof f);
    check(elf_read_firmware(cesta, &f) == 0, "simavr could not read an accepted file");
    std::free(f.flash);
    std::free(f.eeprom);
    std::free(f.fuse);
    std::free(f.lockbits);
    for (uint32_t i = 0; i < f.symbolcount; ++i) std::free(f.symbol[i]);
    std::free(f.symbol);
    close(fd);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char proc[256];
    std::memset(proc, 0, sizeof proc);
    if (avr_elf_over(data, size, proc, sizeof proc) != 0) {
        check(proc[0] != '\0', "a refusal without a message");
        check(tisknutelne(proc), "a refusal's message is not printable");
    } else {
#ifdef WB_FUZZ_SIMAVR
        precti_simavrem(data, size);
#endif
    }
    char text[64];
    avr_tisknutelne(text, sizeof text, reinterpret_cast<const char*>(data), size);
    check(std::strlen(text) < sizeof text && tisknutelne(text), "the terminal copy is not printable");
    // Nothing printable is escaped or lost: a printable ASCII input comes out
    // as it is, as far as it fits.
    std::size_t ascii = 0;
    while (ascii < size && data[ascii] >= 0x20 && data[ascii] < 0x7F) ++ascii;
    const std::size_t vejde = ascii < sizeof text - 1 ? ascii : sizeof text - 1;
    check(std::memcmp(text, data, vejde) == 0, "printable text changed");
    return 0;
}
