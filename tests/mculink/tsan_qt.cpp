// Qt is not built with ThreadSanitizer: its worker pool hands memory between
// its own threads through synchronisation TSan cannot see, which shows up as
// races inside Qt's allocations (the offscreen painting uses that pool).
// Interceptor calls made by Qt itself are ignored; our own code, and every
// access it makes from a Qt callback, is still checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Core.so.6\n";
}
