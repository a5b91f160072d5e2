/*
 * Wraps another desktop so that one rectangle of the screen is neither seen nor pressed. grab
 * takes the inner capture and overwrites its overlap with the fence, while press_left and wheel
 * first ask the inner desktop where the pointer is and throw before passing the action on.
 */
#include "core/run/fenced_desktop.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "core/run/run_token.h"
#include "utils/input.h"

namespace {

constexpr std::uint8_t FLAT_GREY = 128;

}  // namespace

FencedDesktop::FencedDesktop(Desktop& inner, const Region& fence, BgrImage backdrop)
    : inner_(inner), fence_(fence), backdrop_(std::move(backdrop)) {
    // grab copies rows by their offset in the fence, so the backdrop must have exactly the fence's
    // size. Any other size is replaced by grey.
    if (backdrop_.width != fence_.w || backdrop_.height != fence_.h) {
        backdrop_ = BgrImage(std::max(fence_.w, 0), std::max(fence_.h, 0));
        std::fill(backdrop_.data.begin(), backdrop_.data.end(), FLAT_GREY);
    }
}

BgrImage FencedDesktop::grab(const Region& area) {
    BgrImage image = inner_.grab(area);
    // The part of the fence inside the capture, in capture coordinates.
    const int x0 = std::max(area.x, fence_.x);
    const int y0 = std::max(area.y, fence_.y);
    // Bounded by the image's real size too, so that a capture smaller than `area` is not written
    // past its end. An area from 100 to 300 and a fence from 250 to 350 overlap in 50 columns.
    const int x1 = std::min({area.x + area.w, fence_.x + fence_.w, area.x + image.width});
    const int y1 = std::min({area.y + area.h, fence_.y + fence_.h, area.y + image.height});
    if (x1 <= x0 || y1 <= y0) {
        return image;
    }
    const std::size_t row_bytes = static_cast<std::size_t>(x1 - x0) * 3;
    for (int y = y0; y < y1; ++y) {
        std::memcpy(image.pixel(x0 - area.x, y - area.y),
                    backdrop_.pixel(x0 - fence_.x, y - fence_.y), row_bytes);
    }
    return image;
}

void FencedDesktop::refuse_in_fence(const char* what) {
    const ScreenPoint p = inner_.pointer_position();
    if (region_contains(fence_, p.x, p.y)) {
        throw InputError(std::string("拒绝在运行条上") + what + "（" + std::to_string(p.x) + ", " +
                         std::to_string(p.y) + "）：那里不是游戏的画布或色板");
    }
}

void FencedDesktop::press_left() {
    refuse_in_fence("按下鼠标");
    inner_.press_left();
}

void FencedDesktop::release_left() {
    // A button already down is always let go; a press never started in the fence.
    inner_.release_left();
}

void FencedDesktop::wheel(int notches) {
    refuse_in_fence("滚动滚轮");
    inner_.wheel(notches);
}
