#include "utils/compositor.h"

// Desktop composition is always on since Windows 8.
bool translucent_windows_supported() {
    return true;
}

// The desktop's own window manager minimises every top-level window.
bool window_manager_running() {
    return true;
}
