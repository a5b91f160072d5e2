// Writes the before/after pictures of the conversion options shown in the README: for each
// option a source picture drawn here and the 24 x 24 result under each choice, converted with
// the shipped palette exactly as an import converts it (downsample_picture + match), each cell
// drawn 8 x 8 pixels. Usage: make_option_pictures [OUTPUT_FOLDER] (default docs/options).

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdio>
#include <string>

#include "config.h"
#include "core/color_matcher.h"
#include "core/image_processor.h"
#include "core/palette_data.h"

namespace {

constexpr int CELL_PX = 8;
constexpr int THUMB_PX = 192;
const QColor FRAME(160, 160, 160);

// A wide photo's stand-in: a cat's head on a blue wall above green grass, 451 x 300.
QImage draw_cat() {
    QImage img(451, 300, QImage::Format_RGB32);
    img.fill(QColor(120, 170, 220));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(0, 230, 451, 70, QColor(90, 160, 70));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 150, 60));
    QPainterPath ears;
    ears.moveTo(150, 110);
    ears.lineTo(160, 20);
    ears.lineTo(215, 70);
    ears.moveTo(300, 110);
    ears.lineTo(290, 20);
    ears.lineTo(235, 70);
    p.drawPath(ears);
    p.drawEllipse(QPointF(225, 160), 110, 110);
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(QPointF(185, 140), 16, 22);
    p.drawEllipse(QPointF(265, 140), 16, 22);
    p.setBrush(QColor(240, 120, 150));
    p.drawEllipse(QPointF(225, 190), 18, 12);
    return img;
}

// A sprite with a transparent background that stores black, as most tools store it, 96 x 96.
QImage draw_sprite() {
    QImage img(96, 96, QImage::Format_ARGB32);
    img.fill(qRgba(0, 0, 0, 0));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 50));
    QPainterPath heart;
    heart.moveTo(48, 84);
    heart.cubicTo(8, 56, 4, 30, 22, 18);
    heart.cubicTo(36, 10, 46, 20, 48, 30);
    heart.cubicTo(50, 20, 60, 10, 74, 18);
    heart.cubicTo(92, 30, 88, 56, 48, 84);
    p.drawPath(heart);
    p.setBrush(QColor(255, 230, 230));
    p.drawEllipse(QPointF(30, 32), 6, 6);
    return img;
}

// A sky gradient over a dark hill, 300 x 200.
QImage draw_sky() {
    QImage img(300, 200, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, 200);
    sky.setColorAt(0.0, QColor(30, 70, 170));
    sky.setColorAt(1.0, QColor(210, 225, 245));
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 80, 50));
    p.drawEllipse(QPointF(200, 260), 220, 90);
    return img;
}

// The source as shown beside its results: scaled to THUMB_PX high, transparent parts over a
// checkerboard.
QImage thumbnail(const QImage& src) {
    const QImage scaled = src.scaledToHeight(THUMB_PX, Qt::SmoothTransformation);
    QImage out(scaled.width() + 2, scaled.height() + 2, QImage::Format_RGB32);
    out.fill(FRAME);
    QPainter p(&out);
    for (int y = 0; y < scaled.height(); y += 12) {
        for (int x = 0; x < scaled.width(); x += 12) {
            p.fillRect(1 + x, 1 + y, std::min(12, scaled.width() - x),
                       std::min(12, scaled.height() - y),
                       ((x + y) / 12) % 2 ? QColor(200, 200, 200) : QColor(Qt::white));
        }
    }
    p.drawImage(1, 1, scaled);
    return out;
}

QImage render(const KnownPalette& palette, const PaletteMatcher& matcher, const QImage& src,
              const ConversionOptions& options) {
    const PixelGrid grid = downsample_picture(src, options);
    const MatchResult result = matcher.match(grid, options.dither);
    // A one-pixel grey frame shows where white cells end on a white page.
    QImage out(grid.size * CELL_PX + 2, grid.size * CELL_PX + 2, QImage::Format_RGB32);
    out.fill(FRAME);
    QPainter p(&out);
    for (int r = 0; r < grid.size; ++r) {
        for (int c = 0; c < grid.size; ++c) {
            const Rgb& rgb = palette.rgb.at(static_cast<std::size_t>(result.index_at(r, c)));
            p.fillRect(1 + c * CELL_PX, 1 + r * CELL_PX, CELL_PX, CELL_PX,
                       QColor(int(rgb.r), int(rgb.g), int(rgb.b)));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QString out_dir =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/options");
    if (!QDir().mkpath(out_dir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out_dir));
        return 1;
    }
    const auto palette = KnownPalette::load(resource_path("known_palette.json"));
    if (!palette) {
        std::fprintf(stderr, "known_palette.json is missing beside the executable\n");
        return 1;
    }
    const PaletteMatcher matcher(palette->rgb);

    bool ok = true;
    const auto save = [&](const QImage& img, const char* name) {
        const QString path = out_dir + "/" + QString::fromLatin1(name);
        if (!img.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ok = false;
        }
    };
    const auto with = [](FitMode fit, AlphaMode alpha, DitherMode dither) {
        ConversionOptions o;
        o.fit = fit;
        o.transparent = alpha;
        o.dither = dither;
        return o;
    };

    const QImage cat = draw_cat();
    save(thumbnail(cat), "fit-source.png");
    save(render(*palette, matcher, cat, with(FitMode::STRETCH, AlphaMode::KEEP, DitherMode::NONE)),
         "fit-stretch.png");
    save(render(*palette, matcher, cat, with(FitMode::CROP, AlphaMode::KEEP, DitherMode::NONE)),
         "fit-crop.png");
    save(render(*palette, matcher, cat, with(FitMode::PAD, AlphaMode::KEEP, DitherMode::NONE)),
         "fit-pad.png");

    const QImage sprite = draw_sprite();
    save(thumbnail(sprite), "transparent-source.png");
    save(render(*palette, matcher, sprite,
                with(FitMode::STRETCH, AlphaMode::KEEP, DitherMode::NONE)),
         "transparent-keep.png");
    save(render(*palette, matcher, sprite,
                with(FitMode::STRETCH, AlphaMode::WHITE, DitherMode::NONE)),
         "transparent-white.png");

    const QImage sky = draw_sky();
    save(thumbnail(sky), "dither-source.png");
    save(render(*palette, matcher, sky, with(FitMode::STRETCH, AlphaMode::KEEP, DitherMode::NONE)),
         "dither-none.png");
    save(render(*palette, matcher, sky,
                with(FitMode::STRETCH, AlphaMode::KEEP, DitherMode::FLOYD_STEINBERG)),
         "dither-fs.png");
    return ok ? 0 : 1;
}
