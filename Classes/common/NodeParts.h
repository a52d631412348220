// Small building steps that screens of every area take alike when they lay out their children.
#pragma once

#include <string>

#include "engine/base/Types.h"

namespace eng {
class Node;
class Sprite;
} // namespace eng

// The picture `file` centred at `at` as a child of `parent`; null (the loader logs why) when it cannot
// be read, and the screen goes on without it.
eng::Sprite* addPicture(eng::Node* parent, const std::string& file, const eng::Vec2& at);
