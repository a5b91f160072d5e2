/*
 * Copies pixels between QImage and BgrImage, whose rows are packed at width * 3 bytes. Both
 * directions produce an image that owns its pixels.
 */
#include "core/colour/qt_image.h"

#include <QImage>
#include <cstring>

BgrImage bgr_image_of(const QImage& image) {
    if (image.format() == QImage::Format_BGR888) {
        BgrImage out(image.width(), image.height());
        const std::size_t row_bytes = static_cast<std::size_t>(out.width) * 3;
        for (int y = 0; y < out.height; ++y) {
            // Copied row by row because Qt pads scan lines to 4 bytes: a row 5 pixels wide has 15
            // bytes of colour in a line of 16.
            std::memcpy(out.pixel(0, y), image.constScanLine(y), row_bytes);
        }
        return out;
    }
    const bool direct =
        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    // Non-premultiplied, so that the colour under a transparent pixel survives.
    const QImage argb = direct ? image : image.convertToFormat(QImage::Format_ARGB32);
    BgrImage out(argb.width(), argb.height());
    for (int y = 0; y < out.height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        std::uint8_t* px = out.pixel(0, y);
        for (int x = 0; x < out.width; ++x, px += 3) {
            px[0] = static_cast<std::uint8_t>(qBlue(in[x]));
            px[1] = static_cast<std::uint8_t>(qGreen(in[x]));
            px[2] = static_cast<std::uint8_t>(qRed(in[x]));
        }
    }
    return out;
}

QImage qimage_of(const BgrImage& image) {
    // This constructor only borrows the buffer, so copy() is needed for the result to outlive the
    // capture. The stride is given because packed rows need not be 4-byte aligned.
    return QImage(image.data.data(), image.width, image.height, image.width * 3,
                  QImage::Format_BGR888)
        .copy();
}
