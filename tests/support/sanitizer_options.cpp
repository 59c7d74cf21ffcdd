// Sanitizer settings compiled into every test program, so they hold however it is started.
extern "C" {
const char* __asan_default_options() { return "detect_leaks=1:strict_string_checks=1"; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
// Leaks inside system libraries that Qt loads, and libemf2svg's own few bytes per conversion.
const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6\nleak:libdbus\nleak:libglib\nleak:libemf2svg\n";
}
}
