// SDL keeps one pixel format per kind for every surface of that kind, behind a spin lock of its own
// that the thread checker cannot see. The engine's code that makes, converts or frees SDL surfaces
// holds this lock, so that a format one thread made is read by another only after it: the picture
// loader decodes on its own thread while the main thread renders text and targets.
#pragma once

#include <mutex>

namespace eng {

std::mutex& sdlSurfaceMutex();

} // namespace eng
