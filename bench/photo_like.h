#pragma once

#include <QImage>
#include <QImageWriter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>

// Smooth colour gradients with a few soft blobs and sensor-like noise, so that JPEG and PNG
// sizes are those of a photo rather than of a flat test card.
inline QImage photo_like(int w, int h) {
    QImage img(w, h, QImage::Format_RGB888);
    std::mt19937 rng(12345);
    std::normal_distribution<double> noise(0.0, 6.0);
    const auto channel = [&](double v) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(v + noise(rng)), 0L, 255L));
    };
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = img.scanLine(y);
        const double fy = static_cast<double>(y) / h;
        for (int x = 0; x < w; ++x) {
            const double fx = static_cast<double>(x) / w;
            const double blob = std::exp(-((fx - 0.6) * (fx - 0.6) + (fy - 0.4) * (fy - 0.4)) * 18);
            row[3 * x + 0] = channel(200 - 150 * fx + 40 * std::cos(7 * fy));
            row[3 * x + 1] = channel(90 + 100 * fx * fy + 80 * blob);
            row[3 * x + 2] = channel(60 + 120 * fy + 60 * std::sin(9 * fx));
        }
    }
    return img;
}

// The format follows the file's extension; JPEG at quality 90, as a camera saves.
inline bool write_photo_like(const std::filesystem::path& path, int w, int h) {
    QImageWriter writer(QString::fromStdU16String(path.u16string()));
    writer.setQuality(90);
    return writer.write(photo_like(w, h));
}
