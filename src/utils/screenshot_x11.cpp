#include "utils/screenshot.h"

// Xutil.h names a type Region, as does the desktop layer; Xlib's is renamed while it is read.
#define Region XlibRegion
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#undef Region
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "utils/screen_coordinate.h"
#include "utils/x11_connection.h"

namespace {

// The X protocol carries sizes in 16 bits; nothing larger is a screen area.

struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
// An image from XGetImage, owning its pixels.
using ImagePtr = std::unique_ptr<XImage, ImageDestroyer>;

struct ShmHeaderDestroyer {
    void operator()(XImage* image) const {
        // The pixels belong to the segment; only the header is freed.
        image->data = nullptr;
        XDestroyImage(image);
    }
};
// An image header over a shared segment.
using ShmHeaderPtr = std::unique_ptr<XImage, ShmHeaderDestroyer>;

// One System V segment attached to the server. It is marked for removal as soon as both sides
// hold it, so it cannot outlive the process even when the process is killed.
class ShmSegment {
  public:
    // Null when the segment cannot be made or the server cannot attach it (a remote display,
    // a separate IPC namespace): the caller then copies over the connection instead.
    static std::unique_ptr<ShmSegment> attach(x11::Connection& conn, std::size_t bytes) {
        std::unique_ptr<ShmSegment> seg(new ShmSegment(conn));
        seg->info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (seg->info_.shmid < 0) {
            return nullptr;
        }
        void* addr = shmat(seg->info_.shmid, nullptr, 0);
        if (addr == reinterpret_cast<void*>(-1)) {
            shmctl(seg->info_.shmid, IPC_RMID, nullptr);
            return nullptr;
        }
        seg->info_.shmaddr = static_cast<char*>(addr);
        seg->info_.readOnly = False;
        seg->capacity_ = bytes;
        conn.take_error();
        const bool sent = XShmAttach(conn.get(), &seg->info_) != 0;
        seg->attached_ = sent && !conn.sync();
        shmctl(seg->info_.shmid, IPC_RMID, nullptr);
        if (!seg->attached_) {
            return nullptr;
        }
        return seg;
    }

    ~ShmSegment() {
        if (attached_) {
            XShmDetach(conn_.get(), &info_);
            conn_.sync();
        }
        if (info_.shmaddr != nullptr) {
            shmdt(info_.shmaddr);
        }
    }
    ShmSegment(const ShmSegment&) = delete;
    ShmSegment& operator=(const ShmSegment&) = delete;

    XShmSegmentInfo* info() { return &info_; }
    std::size_t capacity() const { return capacity_; }

  private:
    explicit ShmSegment(x11::Connection& conn) : conn_(conn) {}

    x11::Connection& conn_;
    XShmSegmentInfo info_{};
    std::size_t capacity_ = 0;
    bool attached_ = false;
};

struct Channel {
    int shift = 0;
    int bits = 0;
};

Channel channel_of(unsigned long mask) {
    if (mask == 0) {
        return {};
    }
    return {std::countr_zero(mask), std::popcount(mask)};
}

std::uint8_t to_byte(unsigned long pixel, Channel ch) {
    if (ch.bits == 0) {
        return 0;
    }
    const unsigned long value = (pixel >> ch.shift) & ((1UL << ch.bits) - 1);
    if (ch.bits >= 8) {
        return static_cast<std::uint8_t>(value >> (ch.bits - 8));
    }
    // Spread a narrow channel over 0..255 so that its full value is white.
    return static_cast<std::uint8_t>(value * 255 / ((1UL << ch.bits) - 1));
}

// Copies an XImage into out with its top-left pixel at (dx, dy).
void copy_into(const XImage& image, BgrImage& out, int dx, int dy) {
    const bool bgrx = image.bits_per_pixel == 32 && image.byte_order == LSBFirst &&
                      image.red_mask == 0xff0000 && image.green_mask == 0xff00 &&
                      image.blue_mask == 0xff;
    if (bgrx) {
        // The usual 24-bit TrueColor layout: B, G, R, pad in memory.
        for (int y = 0; y < image.height; ++y) {
            const auto* src = reinterpret_cast<const std::uint8_t*>(image.data) +
                              static_cast<std::size_t>(y) * image.bytes_per_line;
            std::uint8_t* dst = out.pixel(dx, dy + y);
            for (int x = 0; x < image.width; ++x) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                src += 4;
                dst += 3;
            }
        }
        return;
    }
    const Channel r = channel_of(image.red_mask);
    const Channel g = channel_of(image.green_mask);
    const Channel b = channel_of(image.blue_mask);
    auto& img = const_cast<XImage&>(image);
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* dst = out.pixel(dx, dy + y);
        for (int x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(&img, x, y);
            dst[0] = to_byte(pixel, b);
            dst[1] = to_byte(pixel, g);
            dst[2] = to_byte(pixel, r);
            dst += 3;
        }
    }
}

std::string no_display_message() {
    return "无法连接到 X 显示服务器 " + x11::display_name_for_messages() +
           "，不能截取屏幕。请确认图形桌面正在运行，并且 DISPLAY 指向它。";
}

}  // namespace

struct ScreenCapturer::Impl {
    x11::Connection conn;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    bool use_shm = false;
    std::unique_ptr<ShmSegment> segment;
    // The header over the segment for the last size captured; made again when the size changes.
    ShmHeaderPtr shm_image;

    [[noreturn]] void fail(const char* what, const x11::ServerError& error) const {
        throw CaptureError(std::string("截取屏幕失败：") + what + "（X 服务器报告 " +
                           conn.describe(error) + "）。");
    }

    // The root window's current size; it changes when the screen layout does.
    std::pair<int, int> screen_size() {
        Window root_return = 0;
        int x = 0;
        int y = 0;
        unsigned int width = 0;
        unsigned int height = 0;
        unsigned int border = 0;
        unsigned int depth_return = 0;
        const Status ok = XGetGeometry(conn.get(), root, &root_return, &x, &y, &width, &height,
                                       &border, &depth_return);
        const x11::ServerError error = conn.take_error();
        if (ok == 0 || error) {
            fail("读不到屏幕尺寸", error);
        }
        return {static_cast<int>(width), static_cast<int>(height)};
    }

    // The rectangle through the shared segment; null when that path no longer works, after
    // which the capturer copies over the connection.
    const XImage* grab_shm(int x, int y, int w, int h) {
        if (!shm_image || shm_image->width != w || shm_image->height != h) {
            shm_image.reset();
            const auto header_for = [&](XShmSegmentInfo* info) {
                return ShmHeaderPtr(XShmCreateImage(
                    conn.get(), visual, static_cast<unsigned>(depth), ZPixmap, nullptr, info,
                    static_cast<unsigned>(w), static_cast<unsigned>(h)));
            };
            // A header without pixels first tells the row length the server will write.
            XShmSegmentInfo probe{};
            ShmHeaderPtr header = header_for(segment ? segment->info() : &probe);
            if (!header) {
                return nullptr;
            }
            const std::size_t bytes =
                static_cast<std::size_t>(header->bytes_per_line) * static_cast<std::size_t>(h);
            if (!segment || segment->capacity() < bytes) {
                // A smaller area later reuses the larger segment; only growth attaches anew.
                header.reset();
                segment.reset();
                segment = ShmSegment::attach(conn, bytes);
                if (!segment) {
                    return nullptr;
                }
                header = header_for(segment->info());
                if (!header) {
                    return nullptr;
                }
            }
            header->data = segment->info()->shmaddr;
            shm_image = std::move(header);
        }
        conn.take_error();
        const bool ok = XShmGetImage(conn.get(), root, shm_image.get(), x, y, AllPlanes) != 0;
        if (!ok || conn.take_error()) {
            return nullptr;
        }
        return shm_image.get();
    }

    ImagePtr grab_plain(int x, int y, int w, int h) {
        conn.take_error();
        ImagePtr image(XGetImage(conn.get(), root, x, y, static_cast<unsigned>(w),
                                 static_cast<unsigned>(h), AllPlanes, ZPixmap));
        const x11::ServerError error = conn.take_error();
        if (!image || error) {
            fail("复制屏幕像素时出错", error);
        }
        return image;
    }

    void release_shm() {
        use_shm = false;
        shm_image.reset();
        segment.reset();
    }
};

ScreenCapturer::ScreenCapturer(CaptureTransport preferred) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    if (!d.conn) {
        throw CaptureError(no_display_message());
    }
    Display* dpy = d.conn.get();
    const int screen = DefaultScreen(dpy);
    d.root = RootWindow(dpy, screen);
    d.visual = DefaultVisual(dpy, screen);
    d.depth = DefaultDepth(dpy, screen);
    d.use_shm = preferred == CaptureTransport::shared_memory && XShmQueryExtension(dpy);
}

ScreenCapturer::~ScreenCapturer() = default;
ScreenCapturer::ScreenCapturer(ScreenCapturer&&) noexcept = default;
ScreenCapturer& ScreenCapturer::operator=(ScreenCapturer&&) noexcept = default;

Region ScreenCapturer::desktop_bounds() {
    // The server refuses a rectangle reaching past the root window.
    const auto [screen_w, screen_h] = impl_->screen_size();
    return Region{0, 0, screen_w, screen_h};
}

void ScreenCapturer::copy_from_screen(BgrImage& out, int x, int y, int w, int h, int dx, int dy) {
    Impl& d = *impl_;
    if (d.use_shm) {
        if (const XImage* image = d.grab_shm(x, y, w, h)) {
            copy_into(*image, out, dx, dy);
            return;
        }
        d.release_shm();
    }
    ImagePtr image = d.grab_plain(x, y, w, h);
    copy_into(*image, out, dx, dy);
}

CaptureTransport ScreenCapturer::transport() const {
    return impl_->use_shm ? CaptureTransport::shared_memory : CaptureTransport::plain;
}
