/*
 * Forwards captures to the capturer and pointer work to the system pointer, adding no state or
 * checks of its own.
 */
#include "utils/desktop.h"

SystemDesktop::SystemDesktop() : pointer_(system_pointer()) {}

BgrImage SystemDesktop::grab(const Region& area) {
    return capturer_.grab_region(area);
}

ScreenPoint SystemDesktop::pointer_position() {
    return pointer_.pointer_position();
}

std::vector<Region> SystemDesktop::monitors() {
    return pointer_.monitors();
}

void SystemDesktop::move_pointer(int x, int y) {
    pointer_.move_pointer(x, y);
}

void SystemDesktop::press_left() {
    pointer_.press_left();
}

void SystemDesktop::release_left() {
    pointer_.release_left();
}

void SystemDesktop::wheel(int notches) {
    pointer_.wheel(notches);
}

// The leading :: picks the free function; without it this method would call itself endlessly.
void SystemDesktop::sleep_ms(int ms) {
    ::sleep_ms(ms);
}

std::unique_ptr<Desktop> make_system_desktop() {
    return std::make_unique<SystemDesktop>();
}

DesktopFactory system_desktop_factory() {
    // Construction waits until the factory is called, so it happens on the calling thread.
    return [] { return make_system_desktop(); };
}
