#pragma once

#include <filesystem>

// Process set-up that differs per platform.

// Makes every coordinate the process sees and sends a physical pixel (per-monitor DPI
// awareness on Windows; X11 already works in physical pixels). Failures are ignored.
void enable_per_monitor_dpi_awareness();

// Makes a console the program writes to show its UTF-8 text as such (a Windows console takes
// the local code page otherwise; X11 terminals are UTF-8 already).
void use_utf8_console();

// The folder holding the running executable, found from the process itself rather than from
// the current directory. Empty when the platform cannot tell.
std::filesystem::path executable_dir();
