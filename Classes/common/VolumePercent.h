// A stored volume as a settings slider shows it.
#pragma once

#include <cmath>

// The slider's whole percent of a stored volume, rounded; anything out of range (a hand-edited store,
// a value that is no number) is kept to 0..100.
inline int wholePercent(float volume) {
    if (!(volume > 0)) return 0;
    if (volume >= 100) return 100;
    return static_cast<int>(std::lround(volume));
}
