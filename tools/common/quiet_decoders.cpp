/*
 * Points descriptor 2 at the null device on construction and puts the saved duplicate back on
 * destruction; _saved stays -1 when nothing was swapped.
 */
#include "quiet_decoders.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define MORVANE_DUP _dup
#define MORVANE_DUP2 _dup2
#define MORVANE_CLOSE _close
#define MORVANE_OPEN_NULL() _open("NUL", _O_WRONLY)
#else
#include <fcntl.h>
#include <unistd.h>
#define MORVANE_DUP dup
#define MORVANE_DUP2 dup2
#define MORVANE_CLOSE close
#define MORVANE_OPEN_NULL() open("/dev/null", O_WRONLY)
#endif

namespace {

constexpr int STDERR_FD = 2;

void flush_error_streams() {
    std::cerr.flush();
    std::fflush(stderr);
}

}  // namespace

QuietDecoders::QuietDecoders() {
    // Text buffered earlier must still reach the real standard error.
    flush_error_streams();
    const int null_fd = MORVANE_OPEN_NULL();
    if (null_fd < 0) {
        return;
    }
    _saved = MORVANE_DUP(STDERR_FD);
    if (_saved >= 0 && MORVANE_DUP2(null_fd, STDERR_FD) < 0) {
        MORVANE_CLOSE(_saved);
        _saved = -1;
    }
    // Descriptor 2 now holds its own reference to the null device.
    MORVANE_CLOSE(null_fd);
}

QuietDecoders::~QuietDecoders() {
    if (_saved < 0) {
        return;
    }
    // Discards what was buffered meanwhile, before the restore.
    flush_error_streams();
    MORVANE_DUP2(_saved, STDERR_FD);
    MORVANE_CLOSE(_saved);
}
