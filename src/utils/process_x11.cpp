/*
 * Both set-up calls are no-ops here; the executable's folder comes from resolving the
 * /proc/self/exe link.
 */
#include "utils/process.h"

#include <system_error>

void enable_per_monitor_dpi_awareness() {}

void use_utf8_console() {}

std::filesystem::path executable_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    return exe.parent_path();
}
