#pragma once

// Whether top-level windows can be truly translucent on this desktop. On X11 that takes a
// running compositing manager; without one a translucent window shows black where it is
// transparent. Windows always composites.
bool translucent_windows_supported();
