#pragma once

#include <X11/Xlib.h>

#include <string>

// A display connection for one desktop service, used on one thread. Xlib's default reaction to
// a protocol error is to end the process; errors on these connections are recorded instead, for
// the service to turn into an exception, while errors on any other connection in the process
// still go to whatever handler was installed before.
namespace x11 {

struct ServerError {
    int code = 0;  // 0: no error
    int request = 0;
    int minor = 0;

    explicit operator bool() const { return code != 0; }
};

class Connection {
  public:
    // Opens the display named by DISPLAY; get() is null when that fails.
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* get() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }

    // Sends every queued request, waits until the server has handled them, and returns the
    // first error it reported since the last call (none when code is 0); the record is cleared.
    ServerError sync();
    // Returns and clears the recorded error without a round trip, for requests that have
    // already waited for their reply.
    ServerError take_error();

    // The error as "BadMatch (invalid parameter attributes)，请求 73.0".
    std::string describe(const ServerError& error) const;

  private:
    Display* display_ = nullptr;
};

// The display the services connect to, for messages: DISPLAY, or a note that it is unset.
std::string display_name_for_messages();

}  // namespace x11
