#pragma once

#include "utils/bgr_image.h"

class QImage;

// Conversions between Qt's images and the B, G, R captures of the core.

// The B, G, R pixels of a decoded picture in any format; alpha is dropped without compositing,
// so a transparent pixel keeps the colour stored under it.
BgrImage bgr_image_of(const QImage& image);

// A copy of the capture as a Qt image (to show, or to write with Qt's encoders).
QImage qimage_of(const BgrImage& image);
