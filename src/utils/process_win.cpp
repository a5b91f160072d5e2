#include "utils/process.h"

#include <shellscalingapi.h>
#include <windows.h>

#include <string>

void enable_per_monitor_dpi_awareness() {
    // PROCESS_PER_MONITOR_DPI_AWARE; an error (already set by a manifest, or an old system)
    // leaves the process as it was, which is all that can be done.
    (void)SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE);
}

void use_utf8_console() {
    // Fails harmlessly when the process has no console.
    (void)SetConsoleOutputCP(CP_UTF8);
}

std::filesystem::path executable_dir() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            return {};
        }
        if (n < buf.size()) {
            buf.resize(n);
            return std::filesystem::path(buf).parent_path();
        }
        buf.resize(buf.size() * 2);
    }
}
