// The engine logs through the tree's one log (levels, systems, capture hook): see base/Log.h.
#pragma once

#include "base/Log.h"
