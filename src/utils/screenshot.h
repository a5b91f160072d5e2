#pragma once

#include <memory>
#include <stdexcept>

#include "utils/bgr_image.h"
#include "utils/region.h"

// No screen to capture (no display, no desktop) or the system refused a capture. The message
// is meant for the user.
class CaptureError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// How pixels travel from the display server to the capturer. On X11 shared_memory is MIT-SHM,
// which falls back to plain copies over the connection when the extension is missing or the
// server cannot attach the segment; plain always copies over the connection. Windows has a
// single way (GDI) and treats both alike.
enum class CaptureTransport { shared_memory, plain };

// Copies rectangles of the virtual desktop, in physical pixels and without the mouse pointer.
// Holds one connection to the display for its whole life; use it only on the thread that
// created it.
class ScreenCapturer {
  public:
    // Throws CaptureError when there is no display to capture.
    explicit ScreenCapturer(CaptureTransport preferred = CaptureTransport::shared_memory);
    ~ScreenCapturer();
    ScreenCapturer(ScreenCapturer&&) noexcept;
    ScreenCapturer& operator=(ScreenCapturer&&) noexcept;
    ScreenCapturer(const ScreenCapturer&) = delete;
    ScreenCapturer& operator=(const ScreenCapturer&) = delete;

    // The w × h rectangle whose top-left corner is (x, y) in absolute screen coordinates
    // (negative values reach monitors left of or above the primary one), each argument cut
    // towards zero first. The image owns its pixels and outlives the capturer. Whatever part of
    // the rectangle lies outside the screen comes back black; a width or height of zero or less
    // gives an empty image. Throws CaptureError when the system refuses the capture, or for
    // arguments that are not finite or a size no screen has.
    BgrImage grab(double x, double y, double w, double h);
    BgrImage grab_region(const Region& region);

    // The transport the next capture uses: the preferred one until it has failed once.
    CaptureTransport transport() const;

    struct Impl;

  private:
    // The virtual desktop's bounding rectangle in screen coordinates.
    Region desktop_bounds();
    // Copies the on-screen rectangle (x, y, w, h), which lies inside desktop_bounds(), into
    // `out` at (dx, dy).
    void copy_from_screen(BgrImage& out, int x, int y, int w, int h, int dx, int dy);

    std::unique_ptr<Impl> impl_;
};
