// ThreadSanitizer's suppressions for the test programs of a thread-sanitised build.
//
// The HTTP servers the tests run (cpp-httplib) come from Debian's compiled, uninstrumented library:
// TSan sees the memory it allocates and compares through its interceptors but not all of the
// synchronisation between its worker threads, and reports races whose every frame lies inside that
// library. Calls from it are not judged; everything of ours still is, the handlers it calls included.
//
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\n";
}
