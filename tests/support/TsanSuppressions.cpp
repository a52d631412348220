// ThreadSanitizer's suppressions for the test programs of a thread-sanitised build.
//
// The HTTP servers the tests run (cpp-httplib) come from Debian's compiled, uninstrumented library:
// TSan sees the memory it allocates and compares through its interceptors but not all of the
// synchronisation between its worker threads, and reports races whose every frame lies inside that
// library. Calls from it are not judged; everything of ours still is, the handlers it calls included.
//
// SDL (Debian's, uninstrumented too) shares its pixel formats between surfaces through a cache behind a
// spin lock of its own, which TSan cannot see: a picture decoded on the texture cache's loader thread
// reads and frees a format that a picture loaded on the main thread made (a loading scene left for the
// table list while its sheets still load). A race one side of which lies inside SDL is not judged; the
// mutexes SDL takes still count, and races between two places of ours still are judged.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\n"
           "race:libSDL2-2.0.so.0\n";
}
