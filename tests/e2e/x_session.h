#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The test's own hand on the X display: pointer moves, button presses and key taps through
// XTest, as a user's would arrive, and the server's clock. Keeps Xlib's macros out of the
// tests' headers.
class XSession {
  public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const;
    // Each returns once the server has handled the request.
    void move(int x, int y);
    void button(bool down);
    void tap_escape();
    // The server's time now, in the milliseconds its input events are stamped with.
    std::uint32_t server_time_ms();

    struct Rect {
        int x, y, w, h;
    };
    // Where the shown window titled `title` is on screen; absent while there is none.
    std::optional<Rect> find_window(const std::string& title);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
