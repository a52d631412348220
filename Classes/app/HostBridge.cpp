/*
 * Owns a single bridge: the getter creates the desktop one while the slot is empty, and installing
 * another destroys its predecessor, so pointers fetched earlier dangle.
 */
#include "app/HostBridge.h"

#include "app/DesktopHostBridge.h"

namespace {

std::unique_ptr<HostBridge>& current() {
    static std::unique_ptr<HostBridge> bridge;
    return bridge;
}

} // namespace

HostBridge* HostBridge::getInstance() {
    if (!current()) current() = std::make_unique<DesktopHostBridge>();
    return current().get();
}

void HostBridge::setInstance(std::unique_ptr<HostBridge> bridge) {
    current() = std::move(bridge);
}
