#include "utils/screenshot.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "utils/screen_coordinate.h"

namespace {

std::string error_code_text(DWORD code) {
    return "错误代码 " + std::to_string(code);
}

struct ScreenDcReleaser {
    void operator()(HDC dc) const { ReleaseDC(nullptr, dc); }
};
using ScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcReleaser>;

struct MemoryDcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;

struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// A bitmap selected into a memory DC; puts the DC's previous bitmap back when it ends, since a
// bitmap cannot be deleted while selected.
class Selection {
  public:
    Selection() = default;
    ~Selection() { reset(); }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    bool select(HDC dc, HBITMAP bitmap) {
        reset();
        dc_ = dc;
        previous_ = SelectObject(dc, bitmap);
        return ok();
    }
    bool ok() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }
    void reset() {
        if (ok()) {
            SelectObject(dc_, previous_);
        }
        dc_ = nullptr;
        previous_ = nullptr;
    }

  private:
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// A 32-bit top-down DIB section: rows of B, G, R, A from the top, in memory the process reads
// directly.
struct Dib {
    Bitmap bitmap;
    const std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
};

}  // namespace

struct ScreenCapturer::Impl {
    ScreenDc screen;
    MemoryDc memory;
    // Declared after the bitmap so that it is undone before the bitmap goes.
    Dib dib;
    Selection selection;

    // A DIB at least w × h, kept while later captures fit in it.
    void ensure_dib(int w, int h) {
        if (dib.bitmap && dib.width >= w && dib.height >= h) {
            return;
        }
        selection.reset();
        dib = Dib{};
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;  // negative: top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        Bitmap bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!bitmap || bits == nullptr) {
            throw CaptureError("截取屏幕失败：无法为 " + std::to_string(w) + "×" +
                               std::to_string(h) + " 的截图分配位图（" +
                               error_code_text(GetLastError()) + "）。");
        }
        if (!selection.select(memory.get(), bitmap.get())) {
            throw CaptureError("截取屏幕失败：无法选入截图位图（" +
                               error_code_text(GetLastError()) + "）。");
        }
        dib.bitmap = std::move(bitmap);
        dib.bits = static_cast<const std::uint8_t*>(bits);
        dib.width = w;
        dib.height = h;
    }
};

ScreenCapturer::ScreenCapturer(CaptureTransport) : impl_(std::make_unique<Impl>()) {
    impl_->screen.reset(GetDC(nullptr));
    if (!impl_->screen) {
        throw CaptureError("无法访问屏幕，不能截取屏幕（" + error_code_text(GetLastError()) +
                           "）。请确认程序运行在已登录的桌面上。");
    }
    impl_->memory.reset(CreateCompatibleDC(impl_->screen.get()));
    if (!impl_->memory) {
        throw CaptureError("无法创建截图用的内存画布（" + error_code_text(GetLastError()) + "）。");
    }
}

ScreenCapturer::~ScreenCapturer() = default;
ScreenCapturer::ScreenCapturer(ScreenCapturer&&) noexcept = default;
ScreenCapturer& ScreenCapturer::operator=(ScreenCapturer&&) noexcept = default;

Region ScreenCapturer::desktop_bounds() {
    return Region{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                  GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

void ScreenCapturer::copy_from_screen(BgrImage& out, int x, int y, int w, int h, int dx, int dy) {
    Impl& d = *impl_;
    d.ensure_dib(w, h);
    // CAPTUREBLT takes in layered windows, which some games draw into; the pointer is never
    // part of what BitBlt copies.
    if (!BitBlt(d.memory.get(), 0, 0, w, h, d.screen.get(), x, y, SRCCOPY | CAPTUREBLT)) {
        throw CaptureError("截取屏幕失败：系统拒绝复制屏幕内容（" +
                           error_code_text(GetLastError()) + "）。");
    }
    GdiFlush();

    const std::size_t stride = static_cast<std::size_t>(d.dib.width) * 4;
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* src = d.dib.bits + static_cast<std::size_t>(row) * stride;
        std::uint8_t* dst = out.pixel(dx, dy + row);
        for (int col = 0; col < w; ++col) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            src += 4;
            dst += 3;
        }
    }
}

CaptureTransport ScreenCapturer::transport() const {
    return CaptureTransport::plain;
}
