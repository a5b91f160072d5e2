/*
 * Turns matched cells into an RGB picture, writes a picture to disk as PNG, and proposes a file
 * name beside the source picture. The functions share no state; what design_image returns can go
 * straight to save_design, which reports each failure as a DesignSaveError.
 */
#include "ui/saved_design.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include "core/colour/qt_text.h"

namespace {

// Rounds to nearest, so 254.6 gives 255, and clamps because a later cast to uchar would wrap 256
// to 0.
int channel(double v) {
    return std::clamp(static_cast<int>(std::lround(v)), 0, 255);
}

}  // namespace

QImage design_image(const MatchResult& match, const std::vector<Rgb>& palette_rgb) {
    QImage out(match.size, match.size, QImage::Format_RGB888);
    for (int r = 0; r < match.size; ++r) {
        // Fetched per row because QImage pads rows to four bytes: 5 pixels take 16 bytes, not 15.
        auto* line = out.scanLine(r);
        for (int c = 0; c < match.size; ++c) {
            // An index outside the palette throws std::out_of_range.
            const Rgb& rgb = palette_rgb.at(static_cast<std::size_t>(match.index_at(r, c)));
            line[3 * c] = static_cast<uchar>(channel(rgb.r));
            line[3 * c + 1] = static_cast<uchar>(channel(rgb.g));
            line[3 * c + 2] = static_cast<uchar>(channel(rgb.b));
        }
    }
    return out;
}

void save_design(const QImage& image, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw DesignSaveError(QStringLiteral("无法写入 %1：%2")
                                  .arg(native_path(path), file.errorString())
                                  .toStdString());
    }
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        throw DesignSaveError(
            QStringLiteral("无法写入 %1：PNG 编码失败").arg(native_path(path)).toStdString());
    }
    // Only here does the temporary file replace the one at the path; earlier write errors also
    // surface here.
    if (!file.commit()) {
        throw DesignSaveError(QStringLiteral("无法写入 %1：%2")
                                  .arg(native_path(path), file.errorString())
                                  .toStdString());
    }
}

QString default_design_path(const QString& picture_path) {
    if (picture_path.isEmpty()) {
        return {};
    }
    const QFileInfo info(picture_path);
    // Only the last suffix is dropped: a.b.jpg gives a.b_图案.png.
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("_图案.png"));
}
