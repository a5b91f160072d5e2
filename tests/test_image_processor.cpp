#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/colour/image_processor.h"
#include "png_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr Rgb8 FLAT_RGB = {200, 120, 40};
const cv::Scalar FLAT_BGR(40, 120, 200);

// ---- reference resampler: the 2-D filter written out directly, in double precision ----

double ref_lanczos3(double x) {
    if (std::abs(x) >= 3.0) {
        return 0.0;
    }
    if (x == 0.0) {
        return 1.0;
    }
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// Weight of source index j for output index i along an axis of src_n -> dst_n.
double ref_weight(int i, int j, int src_n, int dst_n) {
    const double scale = static_cast<double>(src_n) / dst_n;
    const double fs = std::max(scale, 1.0);
    const double center = (i + 0.5) * scale;
    return ref_lanczos3((j + 0.5 - center) / fs);
}

// Cell (row, col) of the w x h picture reduced to dst_w x dst_h.
std::array<double, 3> reference_cell(const std::vector<std::uint8_t>& src, int w, int h,
                                     std::size_t stride, int channels, std::array<int, 3> order,
                                     int dst_w, int dst_h, int row, int col) {
    std::array<double, 3> acc{};
    double norm = 0.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double wt = ref_weight(col, x, w, dst_w) * ref_weight(row, y, h, dst_h);
            if (wt == 0.0) {
                continue;
            }
            norm += wt;
            const std::uint8_t* px = &src[y * stride + static_cast<std::size_t>(x) * channels];
            for (int k = 0; k < 3; ++k) {
                acc[k] += wt * px[order[k]];
            }
        }
    }
    for (double& v : acc) {
        v = std::clamp(v / norm, 0.0, 255.0);
    }
    return acc;
}

struct ResampleCase {
    const char* name;
    int w, h;
    int channels;
    std::array<int, 3> order;
    int padding;  // extra bytes at the end of each row
    int size;
};

const ResampleCase RESAMPLE_CASES[] = {
    {"reduce_bgra", 211, 157, 4, {2, 1, 0}, 0, 24},
    {"reduce_rgb_padded", 97, 130, 3, {0, 1, 2}, 5, 24},
    {"reduce_grey", 150, 60, 1, {0, 0, 0}, 3, 24},
    {"enlarge", 5, 3, 3, {0, 1, 2}, 0, 24},
    {"enlarge_x_reduce_y", 11, 90, 4, {0, 1, 2}, 0, 24},
    {"same_size", 24, 24, 3, {2, 0, 1}, 0, 24},
    {"odd_channels", 40, 33, 5, {4, 0, 2}, 1, 24},
    {"small_grid", 64, 64, 3, {0, 1, 2}, 0, 7},
};

void PrintTo(const ResampleCase& c, std::ostream* os) {
    *os << c.name;
}

class LanczosVsReference : public testing::TestWithParam<ResampleCase> {};

TEST_P(LanczosVsReference, WithinOneLevel) {
    const ResampleCase& c = GetParam();
    const std::size_t stride = static_cast<std::size_t>(c.w) * c.channels + c.padding;
    std::vector<std::uint8_t> src(stride * c.h);
    std::mt19937 rng(1234 + c.w * 31 + c.h);
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& b : src) {
        b = static_cast<std::uint8_t>(byte(rng));
    }

    const PixelGrid grid =
        lanczos_downsample(src.data(), c.w, c.h, stride, c.channels, c.order, c.size);
    ASSERT_EQ(grid.size, c.size);
    ASSERT_EQ(grid.cells.size(), static_cast<std::size_t>(c.size) * c.size);
    for (int r = 0; r < c.size; ++r) {
        for (int col = 0; col < c.size; ++col) {
            const auto want =
                reference_cell(src, c.w, c.h, stride, c.channels, c.order, c.size, c.size, r, col);
            for (int k = 0; k < 3; ++k) {
                ASSERT_NEAR(grid.at(r, col)[k], want[k], 1.0)
                    << "cell (" << r << ", " << col << ") channel " << k;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LanczosVsReference, testing::ValuesIn(RESAMPLE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LanczosDownsample, LargeReductionAveragesInsteadOfSampling) {
    // Columns of white, black, black: a kernel not widened by the factor would weigh only the
    // few columns under its taps (giving 149 or 0 here, by where a window falls); the widened
    // one averages all of them to 85.
    const int w = 480, h = 48;
    std::vector<std::uint8_t> src(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            src[static_cast<std::size_t>(y) * w + x] = (x % 3 == 0) ? 255 : 0;
        }
    }
    const PixelGrid grid = lanczos_downsample(src.data(), w, h, w, 1, {0, 0, 0});
    for (const Rgb8& cell : grid.cells) {
        EXPECT_NEAR(cell[0], 85, 6);
    }
}

TEST(LanczosDownsample, RejectsBadLayout) {
    const std::uint8_t px[12] = {};
    EXPECT_THROW(lanczos_downsample(px, 0, 1, 3, 3, {0, 1, 2}), std::invalid_argument);
    EXPECT_THROW(lanczos_downsample(px, 2, 2, 5, 3, {0, 1, 2}), std::invalid_argument);
    EXPECT_THROW(lanczos_downsample(px, 1, 1, 3, 3, {0, 1, 3}), std::invalid_argument);
    EXPECT_THROW(lanczos_downsample(px, 1, 1, 3, 3, {0, 1, 2}, 0), std::invalid_argument);
}

// Every in-memory format downsample_picture may be handed; a transparent pixel must keep
// the colour it stores wherever the format keeps one.
TEST(DownsamplePicture, ReadsEachFormatAsStored) {
    QImage transparent(30, 18, QImage::Format_ARGB32);
    transparent.fill(qRgba(200, 120, 40, 0));
    QImage opaque(30, 18, QImage::Format_RGB32);
    opaque.fill(qRgb(200, 120, 40));
    QImage grey(30, 18, QImage::Format_Grayscale8);
    grey.fill(136u);
    QImage indexed(30, 18, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(200, 120, 40, 0)});
    indexed.fill(0u);
    const struct {
        QImage image;
        Rgb8 expected;
    } cases[] = {
        {transparent, FLAT_RGB},
        {transparent.convertToFormat(QImage::Format_RGBA8888), FLAT_RGB},
        {transparent.convertToFormat(QImage::Format_RGBA64), FLAT_RGB},
        {indexed, FLAT_RGB},
        {opaque, FLAT_RGB},
        {opaque.convertToFormat(QImage::Format_RGBX8888), FLAT_RGB},
        {opaque.convertToFormat(QImage::Format_RGB888), FLAT_RGB},
        {opaque.convertToFormat(QImage::Format_BGR888), FLAT_RGB},
        {grey, {136, 136, 136}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image.format());
        const PixelGrid grid = downsample_picture(c.image, 5);
        ASSERT_EQ(grid.size, 5);
        for (const Rgb8& cell : grid.cells) {
            ASSERT_EQ(cell, c.expected);
        }
    }
}

// ---- pictures on disk ----

// A copy of an OpenCV matrix (B, G, R with or without A, grey, or 16-bit B, G, R) as the Qt
// image holding the same stored values.
QImage qimage_of_mat(const cv::Mat& m) {
    const auto wrap = [&](const cv::Mat& src, QImage::Format f) {
        return QImage(src.data, src.cols, src.rows, static_cast<qsizetype>(src.step), f).copy();
    };
    switch (m.type()) {
        case CV_8UC3:
            return wrap(m, QImage::Format_BGR888);
        case CV_8UC4: {
            cv::Mat rgba;
            cv::cvtColor(m, rgba, cv::COLOR_BGRA2RGBA);
            return wrap(rgba, QImage::Format_RGBA8888);
        }
        case CV_8UC1:
            return wrap(m, QImage::Format_Grayscale8);
        case CV_16UC3: {
            cv::Mat rgba;
            cv::cvtColor(m, rgba, cv::COLOR_BGR2RGBA);
            return wrap(rgba, QImage::Format_RGBX64);
        }
        default:
            ADD_FAILURE() << "no Qt image for matrix type " << m.type();
            return {};
    }
}

// A fresh temporary folder per test; the writers are public for the fixture factories below.
class PictureFiles : public testing::Test {
  public:
    fs::path path(const std::string& name) const {
        return fs::path(dir_.path().toStdString()) / name;
    }
    // The matrix as a picture in the format its name ends with, written by Qt.
    fs::path write_mat(const std::string& name, const cv::Mat& mat) const {
        return write_qt(name, qimage_of_mat(mat));
    }
    fs::path write_qt(const std::string& name, const QImage& image, int quality = -1) const {
        const fs::path p = path(name);
        QImageWriter writer(QString::fromStdString(p.string()));
        writer.setQuality(quality);
        EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        return p;
    }

  private:
    QTemporaryDir dir_;
};

struct FlatCase {
    const char* name;
    std::function<fs::path(const PictureFiles&)> make;
    QImage::Format decoded_as;  // guards that the fixture reaches the intended decoder path
    Rgb8 expected;
    int tolerance;
};

// Flat pictures in every stored form the decoder must expand to the same RGB triple.
std::vector<FlatCase> flat_cases() {
    return {
        {"rgb_png",
         [](const PictureFiles& f) {
             return f.write_mat("rgb.png", cv::Mat(23, 37, CV_8UC3, FLAT_BGR));
         },
         QImage::Format_RGB32, FLAT_RGB, 0},
        {"one_pixel",
         [](const PictureFiles& f) {
             return f.write_mat("one.png", cv::Mat(1, 1, CV_8UC3, FLAT_BGR));
         },
         QImage::Format_RGB32, FLAT_RGB, 0},
        {"fully_transparent_png",
         [](const PictureFiles& f) {
             return f.write_mat("clear.png", cv::Mat(30, 30, CV_8UC4, cv::Scalar(40, 120, 200, 0)));
         },
         QImage::Format_ARGB32, FLAT_RGB, 0},
        {"mixed_alpha_png",
         [](const PictureFiles& f) {
             cv::Mat m(31, 45, CV_8UC4, cv::Scalar(40, 120, 200, 0));
             std::mt19937 rng(7);
             for (int y = 0; y < m.rows; ++y) {
                 for (int x = 0; x < m.cols; ++x) {
                     m.at<cv::Vec4b>(y, x)[3] = static_cast<std::uint8_t>(rng() % 256);
                 }
             }
             return f.write_mat("alpha.png", m);
         },
         QImage::Format_ARGB32, FLAT_RGB, 0},
        {"indexed_png",
         [](const PictureFiles& f) {
             // Two entries of one colour, one of them transparent: expansion keeps the RGB.
             QImage img(33, 17, QImage::Format_Indexed8);
             img.setColorTable({qRgba(200, 120, 40, 0), qRgb(200, 120, 40)});
             for (int y = 0; y < img.height(); ++y) {
                 for (int x = 0; x < img.width(); ++x) {
                     img.setPixel(x, y, (x + y) % 2);
                 }
             }
             return f.write_qt("indexed.png", img);
         },
         QImage::Format_Indexed8, FLAT_RGB, 0},
        {"grey_png",
         [](const PictureFiles& f) {
             return f.write_mat("grey.png", cv::Mat(40, 20, CV_8UC1, cv::Scalar(150)));
         },
         QImage::Format_Grayscale8,
         {150, 150, 150},
         0},
        {"deep_png",
         [](const PictureFiles& f) {
             return f.write_mat(
                 "deep.png", cv::Mat(20, 20, CV_16UC3, cv::Scalar(40 * 257, 120 * 257, 200 * 257)));
         },
         QImage::Format_RGBX64, FLAT_RGB, 0},
        {"png_with_wide_gamut_profile",
         [](const PictureFiles& f) {
             QImage img(16, 16, QImage::Format_RGB32);
             img.fill(qRgb(200, 120, 40));
             img.setColorSpace(QColorSpace::AdobeRgb);
             return f.write_qt("profile.png", img);
         },
         QImage::Format_RGB32, FLAT_RGB, 0},
        {"bmp",
         [](const PictureFiles& f) {
             return f.write_mat("flat.bmp", cv::Mat(13, 29, CV_8UC3, FLAT_BGR));
         },
         QImage::Format_RGB32, FLAT_RGB, 0},
        {"webp_lossless",
         [](const PictureFiles& f) {
             QImage img(30, 20, QImage::Format_RGB32);
             img.fill(qRgb(200, 120, 40));
             return f.write_qt("flat.webp", img, 100);
         },
         QImage::Format_RGB32, FLAT_RGB, 0},
        {"jpeg",
         [](const PictureFiles& f) {
             return f.write_mat("flat.jpg", cv::Mat(48, 64, CV_8UC3, FLAT_BGR));
         },
         QImage::Format_RGB32, FLAT_RGB, 3},
    };
}

void PrintTo(const FlatCase& c, std::ostream* os) {
    *os << c.name;
}

class FlatPicture : public PictureFiles, public testing::WithParamInterface<FlatCase> {};

TEST_P(FlatPicture, GivesItsColourInEveryCell) {
    const FlatCase& c = GetParam();
    const fs::path file = c.make(*this);
    QImageReader probe(QString::fromStdString(file.string()));
    ASSERT_EQ(probe.read().format(), c.decoded_as);

    const PixelGrid grid = load_and_downsample(file);
    ASSERT_EQ(grid.size, GRID_SIZE);
    ASSERT_EQ(grid.cells.size(), static_cast<std::size_t>(GRID_SIZE * GRID_SIZE));
    for (std::size_t i = 0; i < grid.cells.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_NEAR(grid.cells[i][k], c.expected[k], c.tolerance)
                << "cell " << i << " channel " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FlatPicture, testing::ValuesIn(flat_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Four bands of colour across the long side: squeezing keeps all four in order and fills
// every row alike; cropping would lose the outer bands and padding would add border rows.
TEST_F(PictureFiles, NonSquarePictureIsSqueezedWhole) {
    const std::array<cv::Scalar, 4> bands_bgr = {cv::Scalar(0, 0, 255), cv::Scalar(0, 255, 0),
                                                 cv::Scalar(255, 0, 0), cv::Scalar(255, 255, 255)};
    const std::array<Rgb8, 4> bands_rgb = {Rgb8{255, 0, 0}, Rgb8{0, 255, 0}, Rgb8{0, 0, 255},
                                           Rgb8{255, 255, 255}};
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "100x50" : "50x100");
        cv::Mat m(wide ? 50 : 100, wide ? 100 : 50, CV_8UC3);
        for (int b = 0; b < 4; ++b) {
            const cv::Rect band = wide ? cv::Rect(b * 25, 0, 25, 50) : cv::Rect(0, b * 25, 50, 25);
            m(band).setTo(bands_bgr[b]);
        }
        const PixelGrid grid = load_and_downsample(write_mat(wide ? "wide.png" : "tall.png", m));
        ASSERT_EQ(grid.size, GRID_SIZE);

        for (int along = 0; along < GRID_SIZE; ++along) {
            for (int across = 1; across < GRID_SIZE; ++across) {
                const Rgb8& first = wide ? grid.at(0, along) : grid.at(along, 0);
                const Rgb8& cell = wide ? grid.at(across, along) : grid.at(along, across);
                ASSERT_EQ(cell, first) << "line " << across << " differs at " << along;
            }
        }
        // Cells whose centres lie well inside a band (6 cells per band).
        for (int b = 0; b < 4; ++b) {
            for (int along = b * 6 + 1; along <= b * 6 + 4; ++along) {
                const Rgb8& cell = wide ? grid.at(0, along) : grid.at(along, 0);
                for (int k = 0; k < 3; ++k) {
                    EXPECT_NEAR(cell[k], bands_rgb[b][k], 40) << "band " << b << " at " << along;
                }
            }
        }
    }
}

// An Exif block whose only entry is the orientation tag, set to "rotate 90° clockwise".
const std::string EXIF_ROTATE_90(
    "\xFF\xE1\x00\x22"
    "Exif\0\0"
    "II\x2A\0\x08\0\0\0"
    "\x01\0"
    "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0"
    "\0\0\0\0",
    36);

TEST_F(PictureFiles, JpegOrientationTagIsIgnored) {
    cv::Mat m(20, 40, CV_8UC3, cv::Scalar(0, 0, 255));
    m(cv::Rect(20, 0, 20, 20)).setTo(cv::Scalar(255, 0, 0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(qimage_of_mat(m).save(&buffer, "JPG"));
    std::string bytes(jpeg.constData(), static_cast<std::size_t>(jpeg.size()));
    bytes.insert(2, EXIF_ROTATE_90);  // right after the start-of-image marker
    const fs::path file = path("rotated.jpg");
    std::ofstream(file, std::ios::binary) << bytes;
    QImageReader rotating(QString::fromStdString(file.string()));
    rotating.setAutoTransform(true);
    ASSERT_EQ(rotating.read().size(), QSize(20, 40)) << "fixture carries no orientation tag";

    // As stored: red on the left, blue on the right.
    const PixelGrid grid = load_and_downsample(file);
    for (int r = 0; r < GRID_SIZE; ++r) {
        EXPECT_GT(grid.at(r, 2)[0], 200);
        EXPECT_LT(grid.at(r, 2)[2], 55);
        EXPECT_LT(grid.at(r, GRID_SIZE - 3)[0], 55);
        EXPECT_GT(grid.at(r, GRID_SIZE - 3)[2], 200);
    }
}

// ---- failures ----

struct FailureCase {
    const char* name;
    const char* file_name;
    std::function<void(const fs::path&)> make;  // leaves nothing behind when null
    const char* reason;
};

const FailureCase FAILURE_CASES[] = {
    {"missing", "nowhere.png", nullptr, "文件不存在"},
    {"directory", "folder.png", [](const fs::path& p) { fs::create_directory(p); }, "无法打开文件"},
    {"not_a_picture", "notes.png",
     [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "just some text\n"; },
     "不支持的图片格式"},
    {"empty", "empty.jpg", [](const fs::path& p) { std::ofstream(p, std::ios::binary); },
     "不支持的图片格式"},
    {"truncated", "cut.png",
     [](const fs::path& p) { std::ofstream(p, std::ios::binary) << png_header_only(64, 64); },
     "图片数据已损坏"},
    // 192 MB as 32-bit pixels: above Qt's default limit, so this is refused for its data, not
    // its size, only when the raised limit is in force.
    {"truncated_48_megapixels", "big.png",
     [](const fs::path& p) { std::ofstream(p, std::ios::binary) << png_header_only(8000, 6000); },
     "图片数据已损坏"},
    {"bomb", "bomb.png",
     [](const fs::path& p) { std::ofstream(p, std::ios::binary) << png_header_only(30000, 30000); },
     "图片过大，超出内存上限"},
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadFailure : public PictureFiles, public testing::WithParamInterface<FailureCase> {};

TEST_P(LoadFailure, ThrowsChineseMessageNamingTheFile) {
    const FailureCase& c = GetParam();
    const fs::path file = path(c.file_name);
    if (c.make) {
        c.make(file);
    }
    try {
        load_and_downsample(file);
        FAIL() << "no ImageLoadError";
    } catch (const ImageLoadError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(c.file_name), std::string::npos) << what;
        EXPECT_NE(what.find(c.reason), std::string::npos) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadFailure, testing::ValuesIn(FAILURE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- today's figures ----

// Pictures of reproducible noise in each stored form the decoder hands over. The digests were
// taken from the conversion as it was before framing, transparency and dithering existed;
// with default options every cell must still come out exactly the same. (The LanczosVsReference
// cases above hold the figures to the filter's definition within one level; these hold them
// to themselves.)
QImage golden_noise(int w, int h, unsigned seed, QImage::Format format) {
    // Bytes written straight into the format, so that no conversion of Qt's shapes them;
    // 16-bit channels hold multiples of 257, which read back as 8 bits exactly.
    QImage img(w, h, format);
    std::mt19937 rng(seed);
    const bool deep = format == QImage::Format_RGBA64;
    const int bytes = w * img.depth() / 8;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* line = img.scanLine(y);
        if (deep) {
            auto* words = reinterpret_cast<std::uint16_t*>(line);
            for (int i = 0; i < bytes / 2; ++i) {
                words[i] = static_cast<std::uint16_t>((rng() % 256) * 257);
            }
        } else {
            for (int i = 0; i < bytes; ++i) {
                line[i] = static_cast<std::uint8_t>(rng() % 256);
            }
        }
    }
    return img;
}

std::uint64_t golden_digest(const PixelGrid& grid) {
    std::uint64_t h = 14695981039346656037ull;
    for (const Rgb8& cell : grid.cells) {
        for (const std::uint8_t v : cell) {
            h = (h ^ v) * 1099511628211ull;
        }
    }
    return h;
}

struct GoldenCase {
    const char* name;
    int w, h;
    QImage::Format format;
    int size;
    std::uint64_t digest;  // of the cells as the conversion gave them before it had options
};

const GoldenCase GOLDEN_CASES[] = {
    {"argb_211x157", 211, 157, QImage::Format_ARGB32, 24, 0x40cfa3102bbc8fafull},
    {"rgb888_97x130", 97, 130, QImage::Format_RGB888, 24, 0x47c0026d5f996bdaull},
    {"grey_150x60", 150, 60, QImage::Format_Grayscale8, 24, 0xb4cd8521c9d5a5ffull},
    {"enlarge_5x3", 5, 3, QImage::Format_RGB32, 24, 0x39cf7c908b158523ull},
    {"rgba8888_11x90", 11, 90, QImage::Format_RGBA8888, 24, 0x5e95caf7fd399eeeull},
    {"same_24x24", 24, 24, QImage::Format_RGB32, 24, 0x96a8a9cfb923c18aull},
    {"photo_451x300", 451, 300, QImage::Format_RGB32, 24, 0xa102da6c2ad58777ull},
    {"deep_64x48", 64, 48, QImage::Format_RGBA64, 24, 0x263ca6cf537ba56aull},
    {"bgr_24x40", 24, 40, QImage::Format_BGR888, 24, 0x64557820070a8b23ull},
    {"small_grid_64x64", 64, 64, QImage::Format_RGB32, 7, 0x4cabe250d1aa748eull},
};

TEST(DefaultConversion, KeepsItsFiguresExactly) {
#if !defined(__SSE2__) && !defined(_M_X64)
    GTEST_SKIP() << "the figures are those of the SSE2 reduction; the scalar one sums in "
                    "another order";
#endif
    for (const GoldenCase& c : GOLDEN_CASES) {
        SCOPED_TRACE(c.name);
        const QImage img = golden_noise(c.w, c.h, 1000u + c.w * 7u + c.h, c.format);
        EXPECT_EQ(golden_digest(downsample_picture(img, c.size)), c.digest);
        EXPECT_EQ(golden_digest(downsample_picture(img, ConversionOptions{}, c.size)), c.digest);
    }
}

// ---- conversion options ----

// A w x h RGB32 picture of reproducible noise.
QImage noise_picture(int w, int h, unsigned seed) {
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            line[x] = qRgb(rng() % 256, rng() % 256, rng() % 256);
        }
    }
    return img;
}

Rgb8 rgb8_of(QRgb p) {
    return {static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
            static_cast<std::uint8_t>(qBlue(p))};
}

constexpr Rgb8 WHITE8 = {255, 255, 255};

ConversionOptions with_fit(FitMode fit) {
    ConversionOptions o;
    o.fit = fit;
    return o;
}

ConversionOptions over_white() {
    ConversionOptions o;
    o.transparent = AlphaMode::WHITE;
    return o;
}

TEST(FitBox, WorkedCases) {
    const struct {
        int w, h;
        FitMode fit;
        int size;
        PixelRect source, cells;
    } cases[] = {
        {451, 300, FitMode::STRETCH, 24, {0, 0, 451, 300}, {0, 0, 24, 24}},
        // s = 300, left floor(151 / 2) = 75.
        {451, 300, FitMode::CROP, 24, {75, 0, 300, 300}, {0, 0, 24, 24}},
        // s = 5, top floor(3 / 2) = 1.
        {5, 8, FitMode::CROP, 24, {0, 1, 5, 5}, {0, 0, 24, 24}},
        {7, 7, FitMode::CROP, 24, {0, 0, 7, 7}, {0, 0, 24, 24}},
        // 24 * 300 / 451 = 15.96 -> 16 rows, placed at floor(8 / 2) = 4.
        {451, 300, FitMode::PAD, 24, {0, 0, 451, 300}, {0, 4, 24, 16}},
        {300, 451, FitMode::PAD, 24, {0, 0, 300, 451}, {4, 0, 16, 24}},
        // 24 * 3 / 16 = 4.5 rounds up to 5, placed at floor(19 / 2) = 9.
        {16, 3, FitMode::PAD, 24, {0, 0, 16, 3}, {0, 9, 24, 5}},
        // 24 * 24 / 25 = 23.04 -> 23, placed at floor(1 / 2) = 0.
        {25, 24, FitMode::PAD, 24, {0, 0, 25, 24}, {0, 0, 24, 23}},
        // 24 / 1000 rounds to 0: at least one row, at floor(23 / 2) = 11.
        {1000, 1, FitMode::PAD, 24, {0, 0, 1000, 1}, {0, 11, 24, 1}},
        {40, 40, FitMode::PAD, 24, {0, 0, 40, 40}, {0, 0, 24, 24}},
        // Another grid size: 7 * 2 / 3 = 4.67 -> 5, placed at floor(2 / 2) = 1.
        {30, 20, FitMode::PAD, 7, {0, 0, 30, 20}, {0, 1, 7, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " fit " << to_string(c.fit) << " size " << c.size);
        const FitBox box = fit_box(c.w, c.h, c.fit, c.size);
        EXPECT_EQ(box.source, c.source);
        EXPECT_EQ(box.cells, c.cells);
    }
    EXPECT_THROW(fit_box(0, 5, FitMode::PAD), std::invalid_argument);
    EXPECT_THROW(fit_box(5, 5, FitMode::CROP, 0), std::invalid_argument);
}

// At factor 1 the reduction is the identity, so a crop to exactly 24 x 24 must give the
// picture's own pixels from the square's corner on.
TEST(Framing, CropTakesTheCentredSquare) {
    const struct {
        int w, h, left, top;
    } cases[] = {{26, 24, 1, 0}, {27, 24, 1, 0}, {24, 30, 0, 3}, {24, 24, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const QImage img = noise_picture(c.w, c.h, 11u * c.w + c.h);
        const PixelGrid grid = downsample_picture(img, with_fit(FitMode::CROP));
        ASSERT_EQ(grid.size, GRID_SIZE);
        for (int r = 0; r < GRID_SIZE; ++r) {
            for (int col = 0; col < GRID_SIZE; ++col) {
                ASSERT_EQ(grid.at(r, col), rgb8_of(img.pixel(c.left + col, c.top + r)))
                    << "cell (" << r << ", " << col << ")";
            }
        }
    }
    // A larger picture: the same reduction as of the square cut out on its own.
    const QImage wide = noise_picture(101, 60, 5);
    EXPECT_EQ(downsample_picture(wide, with_fit(FitMode::CROP)).cells,
              downsample_picture(wide.copy(20, 0, 60, 60)).cells);
    const QImage tall = noise_picture(60, 97, 6);
    EXPECT_EQ(downsample_picture(tall, with_fit(FitMode::CROP)).cells,
              downsample_picture(tall.copy(0, 18, 60, 60)).cells);
}

TEST(Framing, PadPlacesTheWholePictureOnWhite) {
    // Pictures whose box is their own size come through exactly, centred.
    const struct {
        int w, h, left, top;
    } exact[] = {{24, 12, 0, 6}, {12, 24, 6, 0}, {24, 1, 0, 11}, {24, 23, 0, 0}};
    for (const auto& c : exact) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const QImage img = noise_picture(c.w, c.h, 3u * c.w + c.h);
        const PixelGrid grid = downsample_picture(img, with_fit(FitMode::PAD));
        for (int r = 0; r < GRID_SIZE; ++r) {
            for (int col = 0; col < GRID_SIZE; ++col) {
                const int x = col - c.left;
                const int y = r - c.top;
                const bool inside = x >= 0 && x < c.w && y >= 0 && y < c.h;
                ASSERT_EQ(grid.at(r, col), inside ? rgb8_of(img.pixel(x, y)) : WHITE8)
                    << "cell (" << r << ", " << col << ")";
            }
        }
    }

    // A photo-sized reduction: each axis by its own factor into 24 x 16 at row 4.
    const int w = 451, h = 300;
    const QImage img = noise_picture(w, h, 451);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgb8 p = rgb8_of(img.pixel(x, y));
            std::copy(p.begin(), p.end(),
                      bytes.begin() + (static_cast<std::size_t>(y) * w + x) * 3);
        }
    }
    const PixelGrid grid = downsample_picture(img, with_fit(FitMode::PAD));
    for (int r = 0; r < GRID_SIZE; ++r) {
        for (int col = 0; col < GRID_SIZE; ++col) {
            if (r < 4 || r >= 20) {
                ASSERT_EQ(grid.at(r, col), WHITE8) << "cell (" << r << ", " << col << ")";
                continue;
            }
            const auto want = reference_cell(bytes, w, h, static_cast<std::size_t>(w) * 3, 3,
                                             {0, 1, 2}, 24, 16, r - 4, col);
            for (int k = 0; k < 3; ++k) {
                ASSERT_NEAR(grid.at(r, col)[k], want[k], 1.0)
                    << "cell (" << r << ", " << col << ") channel " << k;
            }
        }
    }
}

// A square picture has nothing to frame: every fit is the plain conversion.
TEST(Framing, SquarePictureIsTheSameUnderEveryFit) {
    const QImage img = noise_picture(50, 50, 50);
    const PixelGrid plain = downsample_picture(img);
    for (const FitMode fit : {FitMode::STRETCH, FitMode::CROP, FitMode::PAD}) {
        EXPECT_EQ(downsample_picture(img, with_fit(fit)).cells, plain.cells) << to_string(fit);
    }
}

// Stored colour c and alpha a against floor((c * a + 255 * (255 - a)) / 255 + 1/2), worked out
// by hand; green is always 0 (giving 255 - a) and blue 255 (giving 255).
TEST(Transparency, WhiteLaysEachPixelOverWhite) {
    const struct {
        int c, a, red;
    } table[] = {
        {200, 0, 255}, {200, 255, 200}, {200, 128, 227}, {0, 128, 127},  {0, 127, 128},
        {100, 1, 254}, {0, 1, 254},     {10, 200, 63},   {255, 77, 255}, {37, 254, 38},
    };
    QImage img(GRID_SIZE, GRID_SIZE, QImage::Format_ARGB32);
    const int n = static_cast<int>(std::size(table));
    for (int y = 0; y < GRID_SIZE; ++y) {
        for (int x = 0; x < GRID_SIZE; ++x) {
            const auto& t = table[(y * GRID_SIZE + x) % n];
            img.setPixel(x, y, qRgba(t.c, 0, 255, t.a));
        }
    }
    for (const QImage::Format format :
         {QImage::Format_ARGB32, QImage::Format_RGBA8888, QImage::Format_RGBA64}) {
        SCOPED_TRACE(format);
        const QImage stored = img.convertToFormat(format);
        const PixelGrid white = downsample_picture(stored, over_white());
        const PixelGrid kept = downsample_picture(stored);
        for (int i = 0; i < GRID_SIZE * GRID_SIZE; ++i) {
            const auto& t = table[i % n];
            const Rgb8 want = {static_cast<std::uint8_t>(t.red),
                               static_cast<std::uint8_t>(255 - t.a), 255};
            ASSERT_EQ(white.cells[i], want) << "c " << t.c << " alpha " << t.a;
            ASSERT_EQ(kept.cells[i], (Rgb8{static_cast<std::uint8_t>(t.c), 0, 255}));
        }
    }

    // A transparent palette entry counts as transparent; a picture without alpha is unchanged.
    QImage indexed(30, 18, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(0, 0, 0, 0), qRgb(10, 20, 30)});
    indexed.fill(0u);
    for (const Rgb8& cell : downsample_picture(indexed, over_white()).cells) {
        ASSERT_EQ(cell, WHITE8);
    }
    const QImage opaque = noise_picture(37, 29, 37);
    EXPECT_EQ(downsample_picture(opaque, over_white()).cells, downsample_picture(opaque).cells);
}

// Laid over white before the reduction: a checkerboard of opaque red and clear blue averages
// to red over white (255, 127.5, 127.5); compositing the reduced colours instead would give a
// purple (191, 128, 191). Cells near the border, whose windows are cut short, are left out.
TEST(Transparency, AppliesBeforeTheReduction) {
    QImage img(48, 48, QImage::Format_ARGB32);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            img.setPixel(x, y, (x + y) % 2 ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 255, 0));
        }
    }
    const PixelGrid grid = downsample_picture(img, over_white());
    for (int r = 3; r < GRID_SIZE - 3; ++r) {
        for (int c = 3; c < GRID_SIZE - 3; ++c) {
            const Rgb8& cell = grid.at(r, c);
            ASSERT_NEAR(cell[0], 255, 1) << r << ", " << c;
            ASSERT_NEAR(cell[1], 127.5, 1) << r << ", " << c;
            ASSERT_NEAR(cell[2], 127.5, 1) << r << ", " << c;
        }
    }
}

// The sprite case from a file: a red square on a clear background that stores black.
TEST_F(PictureFiles, TransparentSpriteKeepsOrWhitensItsBackground) {
    cv::Mat m(48, 48, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    m(cv::Rect(12, 12, 24, 24)).setTo(cv::Scalar(0, 0, 255, 255));
    const fs::path file = write_mat("sprite.png", m);
    const PixelGrid kept = load_and_downsample(file, ConversionOptions{});
    const PixelGrid white = load_and_downsample(file, over_white());
    for (const auto& [r, c] : {std::pair{0, 0}, {0, 23}, {23, 0}, {23, 23}, {2, 12}}) {
        EXPECT_EQ(kept.at(r, c), (Rgb8{0, 0, 0})) << r << ", " << c;
        EXPECT_EQ(white.at(r, c), WHITE8) << r << ", " << c;
    }
    for (const auto& [r, c] : {std::pair{12, 12}, {9, 9}, {14, 10}}) {
        EXPECT_EQ(kept.at(r, c), (Rgb8{255, 0, 0})) << r << ", " << c;
        EXPECT_EQ(white.at(r, c), (Rgb8{255, 0, 0})) << r << ", " << c;
    }
}

// A saved design is a 24 x 24 PNG of exact palette colours: whichever options are chosen, it
// imports to the same cells.
TEST_F(PictureFiles, SavedDesignImportsToTheSameCells) {
    const std::vector<QRgb> palette = {qRgb(255, 255, 255), qRgb(0, 0, 0),      qRgb(220, 40, 40),
                                       qRgb(40, 160, 60),   qRgb(40, 70, 200),  qRgb(240, 220, 60),
                                       qRgb(1, 2, 3),       qRgb(254, 253, 252)};
    QImage design(GRID_SIZE, GRID_SIZE, QImage::Format_RGB32);
    std::mt19937 rng(24);
    for (int y = 0; y < GRID_SIZE; ++y) {
        for (int x = 0; x < GRID_SIZE; ++x) {
            design.setPixel(x, y, palette[rng() % palette.size()]);
        }
    }
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888}) {
        SCOPED_TRACE(format);
        const fs::path file = write_qt("design.png", design.convertToFormat(format));
        for (const FitMode fit : {FitMode::STRETCH, FitMode::CROP, FitMode::PAD}) {
            for (const AlphaMode alpha : {AlphaMode::KEEP, AlphaMode::WHITE}) {
                SCOPED_TRACE(testing::Message() << to_string(fit) << " " << to_string(alpha));
                ConversionOptions o;
                o.fit = fit;
                o.transparent = alpha;
                const PixelGrid grid = load_and_downsample(file, o);
                for (int r = 0; r < GRID_SIZE; ++r) {
                    for (int c = 0; c < GRID_SIZE; ++c) {
                        ASSERT_EQ(grid.at(r, c), rgb8_of(design.pixel(c, r)))
                            << "cell (" << r << ", " << c << ")";
                    }
                }
            }
        }
    }
}

// ---- pixel art ----

// `design` (size x size) with each pixel repeated k x k, as sprites are enlarged.
QImage enlarged(const QImage& design, int k) {
    QImage out(design.width() * k, design.height() * k, design.format());
    if (design.format() == QImage::Format_Indexed8) {
        out.setColorTable(design.colorTable());
    }
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            if (design.format() == QImage::Format_Indexed8) {
                out.setPixel(x, y, design.pixelIndex(x / k, y / k));
            } else {
                out.setPixelColor(x, y, design.pixelColor(x / k, y / k));
            }
        }
    }
    return out;
}

// The definition: sides of 24 k pixels, k >= 2, every k x k block of one colour. Each cell is
// then its block's colour exactly, under every fit; anything else takes the ordinary path.
TEST(PixelArt, SidesOf24kInBlocksOfOneColour) {
    const QImage design = noise_picture(GRID_SIZE, GRID_SIZE, 11);
    const auto with_odd_pixel = [](QImage img, int x, int y) {
        img.setPixel(x, y, img.pixel(x, y) ^ 0x000001u);  // one level of blue
        return img;
    };
    const struct {
        const char* name;
        QImage image;
        int block;  // 0: not pixel art
    } cases[] = {
        {"k = 2", enlarged(design, 2), 2},
        {"k = 4", enlarged(design, 4), 4},
        {"k = 7", enlarged(design, 7), 7},
        {"k = 10", enlarged(design, 10), 10},
        {"k = 16", enlarged(design, 16), 16},
        {"k = 7 as RGB888", enlarged(design, 7).convertToFormat(QImage::Format_RGB888), 7},
        {"odd pixel inside the first block", with_odd_pixel(enlarged(design, 4), 1, 2), 0},
        {"odd pixel in the last block", with_odd_pixel(enlarged(design, 4), 95, 95), 0},
        {"odd pixel on a block's first row", with_odd_pixel(enlarged(design, 7), 7 * 13 + 3, 70),
         0},
        {"sides not a multiple of 24", enlarged(noise_picture(25, 25, 12), 4), 0},
        {"24 k by 24 j", enlarged(design, 4).copy(0, 0, 96, 72), 0},
        {"k = 1", design, 0},
        {"flat 48 x 48", enlarged(QImage(design).copy(0, 0, 1, 1), 48), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pixel_art_block(c.image, AlphaMode::KEEP), c.block);
        for (const FitMode fit : {FitMode::STRETCH, FitMode::CROP, FitMode::PAD}) {
            SCOPED_TRACE(to_string(fit));
            const PixelGrid grid = downsample_picture(c.image, with_fit(fit));
            EXPECT_EQ(grid.pixel_art_block, c.block);
            if (c.block == 0) {
                // The ordinary path, as the picture without the rule would take it.
                const QImage flat = c.image.convertToFormat(QImage::Format_RGB32);
                EXPECT_EQ(grid.cells,
                          lanczos_downsample(flat.constBits(), flat.width(), flat.height(),
                                             static_cast<std::size_t>(flat.bytesPerLine()), 4,
                                             {2, 1, 0}, GRID_SIZE)
                              .cells)
                    << "only stretch frames the picture alike";
                break;
            }
            for (int r = 0; r < GRID_SIZE; ++r) {
                for (int col = 0; col < GRID_SIZE; ++col) {
                    const QRgb want = c.image.pixel(col * c.block, r * c.block);
                    ASSERT_EQ(grid.at(r, col), rgb8_of(want))
                        << "cell (" << r << ", " << col << ")";
                }
            }
        }
    }
    EXPECT_EQ(pixel_art_block(enlarged(noise_picture(7, 7, 13), 3), AlphaMode::KEEP, 7), 3);
}

// Transparency counts as the conversion sees it: under keep a block is one stored RGB, alpha
// ignored; under white one colour laid over white, so clear pixels hiding different colours
// are one white block, and a half-clear block is its colour over white.
TEST(PixelArt, BlocksOfOneColourAsTheTransparencyOptionSeesIt) {
    QImage sprite(48, 48, QImage::Format_ARGB32);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            const int cell = (y / 2) * GRID_SIZE + x / 2;
            QRgb p = 0;
            if (cell % 3 == 0) {
                p = qRgba(x * 5, y * 5, 7, 0);  // clear, hiding a different colour per pixel
            } else if (cell % 3 == 1) {
                p = qRgba(200, 10, 40, 255);
            } else {
                p = qRgba(0, 128, 255, 128);
            }
            sprite.setPixel(x, y, p);
        }
    }
    for (const QImage::Format format :
         {QImage::Format_ARGB32, QImage::Format_RGBA8888, QImage::Format_ARGB32_Premultiplied}) {
        SCOPED_TRACE(format);
        const QImage stored = sprite.convertToFormat(format);
        if (format != QImage::Format_ARGB32_Premultiplied) {
            EXPECT_EQ(pixel_art_block(stored, AlphaMode::KEEP), 0);
            EXPECT_EQ(downsample_picture(stored).pixel_art_block, 0);
        }
        EXPECT_EQ(pixel_art_block(stored, AlphaMode::WHITE), 2);
        const PixelGrid grid = downsample_picture(stored, over_white());
        EXPECT_EQ(grid.pixel_art_block, 2);
        for (int i = 0; i < GRID_SIZE * GRID_SIZE; ++i) {
            // 0 over white: floor((0 * 128 + 255 * 127) / 255 + 1/2) = 127; 128 gives 191.
            const Rgb8 want = i % 3 == 0   ? WHITE8
                              : i % 3 == 1 ? Rgb8{200, 10, 40}
                                           : Rgb8{127, 191, 255};
            ASSERT_EQ(grid.cells[i], want) << "cell " << i;
        }
    }
    // A clear block is one colour under keep too when it hides one colour.
    QImage hidden(48, 48, QImage::Format_ARGB32);
    hidden.fill(qRgba(10, 20, 30, 0));
    EXPECT_EQ(pixel_art_block(hidden, AlphaMode::KEEP), 2);
    EXPECT_EQ(downsample_picture(hidden).cells.front(), (Rgb8{10, 20, 30}));
}

// A saved design (24 x 24, palette colours, possibly stored with a palette of its own) scaled
// up as sprites are shared comes back with every cell exact, where the widened filter would
// blur the block edges.
TEST_F(PictureFiles, EnlargedSavedDesignComesBackExactly) {
    const std::vector<QRgb> palette = {qRgb(255, 255, 255), qRgb(0, 0, 0),      qRgb(220, 40, 40),
                                       qRgb(40, 160, 60),   qRgb(40, 70, 200),  qRgb(240, 220, 60),
                                       qRgb(1, 2, 3),       qRgb(254, 253, 252)};
    QImage design(GRID_SIZE, GRID_SIZE, QImage::Format_RGB32);
    std::mt19937 rng(48);
    for (int y = 0; y < GRID_SIZE; ++y) {
        for (int x = 0; x < GRID_SIZE; ++x) {
            design.setPixel(x, y, palette[rng() % palette.size()]);
        }
    }
    for (const int k : {4, 7, 10, 16}) {
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_Indexed8}) {
            SCOPED_TRACE(testing::Message() << "k " << k << " format " << format);
            const fs::path file = write_qt(
                "design_x" + std::to_string(k) + ".png",
                enlarged(
                    design.convertToFormat(format, QList<QRgb>(palette.begin(), palette.end())),
                    k));
            for (const AlphaMode alpha : {AlphaMode::KEEP, AlphaMode::WHITE}) {
                ConversionOptions o;
                o.transparent = alpha;
                const PixelGrid grid = load_and_downsample(file, o);
                EXPECT_EQ(grid.pixel_art_block, k);
                int wrong = 0;
                for (int r = 0; r < GRID_SIZE; ++r) {
                    for (int c = 0; c < GRID_SIZE; ++c) {
                        wrong += grid.at(r, c) != rgb8_of(design.pixel(c, r));
                    }
                }
                EXPECT_EQ(wrong, 0) << "of " << GRID_SIZE * GRID_SIZE;
            }
        }
    }
}

TEST(PixelArt, NoteNamesTheBlock) {
    EXPECT_EQ(pixel_art_note(7), "按像素画导入：每 7×7 像素一格");
}

TEST(ConversionOptions, CommandLineWordsReadBack) {
    for (const FitMode m : {FitMode::STRETCH, FitMode::CROP, FitMode::PAD}) {
        EXPECT_EQ(parse_fit_mode(to_string(m)), m);
    }
    for (const AlphaMode m : {AlphaMode::KEEP, AlphaMode::WHITE}) {
        EXPECT_EQ(parse_alpha_mode(to_string(m)), m);
    }
    for (const DitherMode m : {DitherMode::NONE, DitherMode::FLOYD_STEINBERG}) {
        EXPECT_EQ(parse_dither_mode(to_string(m)), m);
    }
    EXPECT_EQ(to_string(FitMode::PAD), "pad");
    EXPECT_EQ(to_string(DitherMode::FLOYD_STEINBERG), "fs");
    EXPECT_EQ(parse_fit_mode("Crop"), std::nullopt);
    EXPECT_EQ(parse_alpha_mode(""), std::nullopt);
    EXPECT_EQ(parse_dither_mode("floyd"), std::nullopt);
}

}  // namespace
