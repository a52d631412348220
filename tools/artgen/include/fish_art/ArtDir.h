// Where the client finds its art folder (pictures, sheets, sounds, property lists).
//
// The art folder is a setting: an explicit choice (settings file or command line) wins, then the
// environment variable FISH_ART_DIR, then the folder the build generated. The real art can be used by
// pointing any of them at it; nothing else changes.
#pragma once

#include <cstdlib>
#include <string>

#ifndef FISH_BUILD_ART_DIR
#define FISH_BUILD_ART_DIR "art/"
#endif

namespace fish {

// The placeholder art folder the build wrote.
inline std::string buildArtDirectory() {
    return FISH_BUILD_ART_DIR;
}

// The art folder to use, always ending in '/'. `configured` is the value of the settings file or the
// command line, empty when neither names one.
inline std::string artDirectory(const std::string& configured = {}) {
    std::string dir = configured;
    if (dir.empty()) {
        const char* env = std::getenv("FISH_ART_DIR");
        if (env && *env) dir = env;
    }
    if (dir.empty()) dir = buildArtDirectory();
    if (dir.back() != '/') dir += '/';
    return dir;
}

} // namespace fish
