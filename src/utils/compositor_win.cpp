#include "utils/compositor.h"

// Desktop composition is always on since Windows 8.
bool translucent_windows_supported() {
    return true;
}
