// Writes the before/after pictures of the conversion options shown in the README: for each
// option a source picture drawn here and the 24 x 24 result under each choice, converted with
// the shipped palette exactly as an import converts it (downsample_picture + match), each cell
// drawn 8 x 8 pixels; and an enlarged design of palette colours, as the filter alone reduces it
// and as an import reads it, block by block. Usage: make_option_pictures [OUTPUT_FOLDER]
// (default docs/options).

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
#include "core/colour/color_matcher.h"
#include "core/colour/image_processor.h"
#include "core/colour/palette_data.h"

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

QImage draw_cells(const KnownPalette& palette, const MatchResult& result);

QImage render(const KnownPalette& palette, const PaletteMatcher& matcher, const QImage& src,
              const ConversionOptions& options) {
    const PixelGrid grid = downsample_picture(src, options);
    return draw_cells(palette, matcher.match(grid, options.dither));
}

// The cells as the filter alone would give them, without reading pixel art block by block.
QImage render_filtered(const KnownPalette& palette, const PaletteMatcher& matcher,
                       const QImage& src) {
    const QImage rgb = src.convertToFormat(QImage::Format_RGB32);
    const PixelGrid grid =
        lanczos_downsample(rgb.constBits(), rgb.width(), rgb.height(),
                           static_cast<std::size_t>(rgb.bytesPerLine()), 4, {2, 1, 0});
    return draw_cells(palette, matcher.match(grid));
}

// A 24 x 24 design of palette colours (the sprite laid over white) with each cell repeated
// k x k pixels, as sprites are enlarged to be shared.
QImage enlarged_design(const KnownPalette& palette, const PaletteMatcher& matcher, int k) {
    ConversionOptions o;
    o.transparent = AlphaMode::WHITE;
    const MatchResult design = matcher.match(downsample_picture(draw_sprite(), o));
    QImage img(design.size * k, design.size * k, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const Rgb& c = palette.rgb.at(static_cast<std::size_t>(design.index_at(y / k, x / k)));
            img.setPixel(x, y, qRgb(int(c.r), int(c.g), int(c.b)));
        }
    }
    return img;
}

// How many cells of the enlarged design the filter alone gives another colour than the
// design's, which is the colour of each block's first pixel.
int filtered_misses(const PaletteMatcher& matcher, const QImage& src, int k) {
    const QImage rgb = src.convertToFormat(QImage::Format_RGB32);
    const MatchResult filtered = matcher.match(
        lanczos_downsample(rgb.constBits(), rgb.width(), rgb.height(),
                           static_cast<std::size_t>(rgb.bytesPerLine()), 4, {2, 1, 0}));
    int misses = 0;
    for (int r = 0; r < filtered.size; ++r) {
        for (int c = 0; c < filtered.size; ++c) {
            const Rgb& got =
                matcher.palette_rgb.at(static_cast<std::size_t>(filtered.index_at(r, c)));
            misses += rgb.pixel(c * k, r * k) != qRgb(int(got.r), int(got.g), int(got.b));
        }
    }
    return misses;
}

QImage draw_cells(const KnownPalette& palette, const MatchResult& result) {
    // A one-pixel grey frame shows where white cells end on a white page.
    const int n = result.size;
    QImage out(n * CELL_PX + 2, n * CELL_PX + 2, QImage::Format_RGB32);
    out.fill(FRAME);
    QPainter p(&out);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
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
    // Framed with pad, the margins are white cells, which dithering leaves white.
    save(render(*palette, matcher, sky, with(FitMode::PAD, AlphaMode::KEEP, DitherMode::NONE)),
         "dither-pad-none.png");
    save(render(*palette, matcher, sky,
                with(FitMode::PAD, AlphaMode::KEEP, DitherMode::FLOYD_STEINBERG)),
         "dither-pad-fs.png");

    const QImage pixel_art = enlarged_design(*palette, matcher, 8);
    save(thumbnail(pixel_art), "pixel-art-source.png");
    save(render_filtered(*palette, matcher, pixel_art), "pixel-art-filtered.png");
    save(render(*palette, matcher, pixel_art, ConversionOptions{}), "pixel-art.png");
    std::printf("pixel art, 8 x 8 blocks: %d of 576 cells differ from the design when filtered\n",
                filtered_misses(matcher, pixel_art, 8));
    return ok ? 0 : 1;
}
