#pragma once

// Whether top-level windows can be truly translucent on this desktop. On X11 that takes a
// running compositing manager; without one a translucent window shows black where it is
// transparent. Windows always composites.
bool translucent_windows_supported();

// Whether a window manager runs on this desktop, one that minimises a window on request and
// keeps it off the screen. Windows always has one; on X11 a running one announces itself on
// the root window (a plain X server without one maps a minimised window all the same).
bool window_manager_running();
