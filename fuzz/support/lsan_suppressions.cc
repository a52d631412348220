// Linked into every fuzz target. Screens under test draw system-font labels, which start fontconfig,
// whose process-wide cache is never given back; that is the library's, not a leak of the code under
// test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
