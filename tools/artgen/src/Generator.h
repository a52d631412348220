// Writes the art folder that a manifest describes.
#pragma once

#include "Manifest.h"

#include <set>
#include <string>

namespace artgen {

struct GenerateOptions {
    std::string outDir;    // the art folder
    std::string sourceDir; // where text sources (help.txt) live
    std::string fontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    int threads = 4;
    std::set<std::string> only; // when not empty, only these files are written
};

struct GenerateReport {
    int files = 0;
    double seconds = 0;
};

bool generate(const Manifest& m, const GenerateOptions& o, GenerateReport& report, std::string& error);

} // namespace artgen
