#pragma once

#include <QSize>

// The size the detection popup shows a capture at: at most 900 pixels wide and no taller than
// `max_height`, the aspect ratio kept; never enlarged.
QSize popup_image_size(const QSize& image, int max_height);

// The room a dialog's title bar, frame and layout margins take on top of its contents.
inline constexpr int POPUP_CHROME_PX = 80;
