// Sanitizer settings compiled into every test program, so they hold however it is started.
extern "C" {
// The runtime's watch on dynamic thread-local blocks takes a heap block that happens to start
// 16 bytes into a page for an old C library's block header, reads a bogus range from it, and the
// leak check crashes on it at exit ("Tracer caught signal 11"), as the heap's layout falls: off.
const char* __asan_default_options() {
    return "detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0";
}
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
// Leaks inside system libraries that Qt loads, and libemf2svg's own few bytes per conversion.
const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6\nleak:libdbus\nleak:libglib\nleak:libemf2svg\n";
}
}
