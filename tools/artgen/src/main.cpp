// artgen: writes the client's placeholder art folder from manifest.txt.
//
//   artgen --manifest tools/artgen/manifest.txt --out build/art [--font FILE] [--threads N]
//          [--stamp FILE] [--only NAME]...
#include "Generator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// Turns the command line into options, loads the manifest, hands both to the generator and reports
// the result. Each stage runs only if the one before it succeeded. Exit status 2 means a bad
// command line, 1 a manifest or generation failure, 0 success.
int main(int argc, char** argv) {
    artgen::GenerateOptions o;
    std::string manifestPath, stamp;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it: with --out at
        // index 1, it returns argv[2] and parsing resumes at 3. The next word is taken as it
        // stands, even if it starts with dashes.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "artgen: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--manifest")
            manifestPath = value();
        else if (a == "--out")
            o.outDir = value();
        else if (a == "--font")
            o.fontPath = value();
        else if (a == "--source")
            o.sourceDir = value();
        else if (a == "--threads")
            o.threads = std::atoi(value().c_str());
        else if (a == "--stamp")
            stamp = value();
        else if (a == "--only")
            o.only.insert(value());
        else {
            std::fprintf(stderr, "artgen: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (manifestPath.empty() || o.outDir.empty()) {
        std::fprintf(stderr,
                     "usage: artgen --manifest FILE --out DIR [--font FILE] [--source DIR] [--threads N] "
                     "[--stamp FILE] [--only NAME]...\n");
        return 2;
    }
    // Without --source, the manifest's own folder is used: tools/artgen/manifest.txt gives
    // tools/artgen, and a bare manifest.txt gives the current directory.
    if (o.sourceDir.empty()) {
        size_t slash = manifestPath.find_last_of('/');
        o.sourceDir = slash == std::string::npos ? "." : manifestPath.substr(0, slash);
    }
    artgen::Manifest m;
    std::string error;
    if (!artgen::loadManifestFile(manifestPath, m, error)) {
        std::fprintf(stderr, "artgen: %s\n", error.c_str());
        return 1;
    }
    artgen::GenerateReport report;
    if (!artgen::generate(m, o, report, error)) {
        std::fprintf(stderr, "artgen: %s\n", error.c_str());
        return 1;
    }
    // Reached only after generation succeeded, so a failed run leaves an earlier stamp unchanged.
    if (!stamp.empty()) {
        std::ofstream s(stamp, std::ios::trunc);
        s << report.files << " files\n";
    }
    std::printf("artgen: %d files in %s (%.2f s)\n", report.files, o.outDir.c_str(), report.seconds);
    return 0;
}
