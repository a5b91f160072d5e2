#include "core/colour/image_processor.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSysInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MORVANE_SSE2 1
#endif

namespace {

// Qt's default of 128 MB refuses an ordinary 48-megapixel photo (192 MB as 32-bit pixels);
// 512 MB still refuses a decompression bomb such as 30000 x 30000.
constexpr int ALLOCATION_LIMIT_MB = 512;
constexpr double LOBES = 3.0;

// Byte offsets of R, G, B inside a 32-bit 0xAARRGGBB pixel as it lies in memory.
constexpr std::array<int, 3> ARGB32_ORDER = QSysInfo::ByteOrder == QSysInfo::LittleEndian
                                                ? std::array<int, 3>{2, 1, 0}
                                                : std::array<int, 3>{1, 2, 3};
constexpr int ARGB32_ALPHA = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0;

double sinc(double x) {
    if (x == 0.0) {
        return 1.0;
    }
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos3(double x) {
    return std::abs(x) < LOBES ? sinc(x) * sinc(x / LOBES) : 0.0;
}

// Horizontal windows are padded with zero weights to a multiple of this many taps, the
// width of one step of the dot-product kernel.
constexpr int BLOCK = 8;

// The source pixels and normalised weights behind each output pixel along one axis.
struct AxisFilter {
    std::vector<int> first;           // first contributing source index, per output index
    std::vector<int> count;           // number of weights, a multiple of BLOCK when padded
    std::vector<std::size_t> offset;  // where its weights start in `weights`
    std::vector<float> weights;
};

AxisFilter make_axis_filter(int src_n, int dst_n, bool pad_to_block) {
    AxisFilter f;
    f.first.resize(dst_n);
    f.count.resize(dst_n);
    f.offset.resize(dst_n);
    if (src_n == dst_n) {
        // At factor 1 every output pixel is its source pixel: one weight of exactly 1, so a
        // picture already at the grid size comes back unchanged.
        const int n = pad_to_block ? BLOCK : 1;
        f.weights.assign(static_cast<std::size_t>(dst_n) * n, 0.0f);
        for (int i = 0; i < dst_n; ++i) {
            f.first[i] = i;
            f.count[i] = n;
            f.offset[i] = static_cast<std::size_t>(i) * n;
            f.weights[f.offset[i]] = 1.0f;
        }
        return f;
    }
    const double scale = static_cast<double>(src_n) / dst_n;
    // Reducing widens the kernel by the factor so that every source pixel is averaged in;
    // enlarging keeps the plain three-lobe kernel.
    const double filter_scale = std::max(scale, 1.0);
    const double support = LOBES * filter_scale;

    f.weights.reserve(static_cast<std::size_t>(dst_n) *
                      static_cast<std::size_t>(std::ceil(2 * support) + BLOCK));
    std::vector<double> w;
    for (int i = 0; i < dst_n; ++i) {
        const double center = (i + 0.5) * scale;
        const int lo = std::max(0, static_cast<int>(std::floor(center - support)));
        const int hi = std::min(src_n, static_cast<int>(std::ceil(center + support)));
        w.clear();
        double sum = 0.0;
        for (int j = lo; j < hi; ++j) {
            const double v = lanczos3((j + 0.5 - center) / filter_scale);
            w.push_back(v);
            sum += v;
        }
        // Drop the zero weights at the ends of the window.
        std::size_t a = 0;
        std::size_t b = w.size();
        while (a < b && w[a] == 0.0) {
            ++a;
        }
        while (b > a && w[b - 1] == 0.0) {
            --b;
        }
        const std::size_t n = b - a;
        const std::size_t padded = pad_to_block ? (n + BLOCK - 1) / BLOCK * BLOCK : n;
        f.first[i] = lo + static_cast<int>(a);
        f.count[i] = static_cast<int>(padded);
        f.offset[i] = f.weights.size();
        for (std::size_t k = a; k < b; ++k) {
            f.weights.push_back(static_cast<float>(w[k] / sum));
        }
        f.weights.resize(f.weights.size() + (padded - n), 0.0f);
    }
    return f;
}

// Copies the three taken channels of one row into float planes of R, G and B.
template <int C>
void split_row(const std::uint8_t* row, int w, int channels, std::array<int, 3> order, float* r,
               float* g, float* b) {
    const int step = C > 0 ? C : channels;
    for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * step;
        r[x] = p[order[0]];
        g[x] = p[order[1]];
        b[x] = p[order[2]];
    }
}

// The two inner loops of the horizontal pass, which carry nearly all of the work of a large
// reduction: splitting 4-byte pixels into planes, and three dot products of one window.
// `n` is a multiple of BLOCK.
#ifdef MORVANE_SSE2

void split_row_4(const std::uint8_t* row, int w, std::array<int, 3> order, float* r, float* g,
                 float* b) {
    const __m128i low_byte = _mm_set1_epi32(0xFF);
    const __m128i shift_r = _mm_cvtsi32_si128(8 * order[0]);
    const __m128i shift_g = _mm_cvtsi32_si128(8 * order[1]);
    const __m128i shift_b = _mm_cvtsi32_si128(8 * order[2]);
    int x = 0;
    for (; x + 4 <= w; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
        _mm_storeu_ps(r + x, _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(v, shift_r), low_byte)));
        _mm_storeu_ps(g + x, _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(v, shift_g), low_byte)));
        _mm_storeu_ps(b + x, _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(v, shift_b), low_byte)));
    }
    split_row<4>(row + 4 * x, w - x, 4, order, r + x, g + x, b + x);
}

float horizontal_sum(__m128 v) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

void dot3(const float* w, const float* r, const float* g, const float* b, int n, float* out) {
    __m128 r0 = _mm_setzero_ps(), r1 = r0, g0 = r0, g1 = r0, b0 = r0, b1 = r0;
    for (int t = 0; t < n; t += BLOCK) {
        const __m128 w0 = _mm_loadu_ps(w + t);
        const __m128 w1 = _mm_loadu_ps(w + t + 4);
        r0 = _mm_add_ps(r0, _mm_mul_ps(w0, _mm_loadu_ps(r + t)));
        r1 = _mm_add_ps(r1, _mm_mul_ps(w1, _mm_loadu_ps(r + t + 4)));
        g0 = _mm_add_ps(g0, _mm_mul_ps(w0, _mm_loadu_ps(g + t)));
        g1 = _mm_add_ps(g1, _mm_mul_ps(w1, _mm_loadu_ps(g + t + 4)));
        b0 = _mm_add_ps(b0, _mm_mul_ps(w0, _mm_loadu_ps(b + t)));
        b1 = _mm_add_ps(b1, _mm_mul_ps(w1, _mm_loadu_ps(b + t + 4)));
    }
    out[0] = horizontal_sum(_mm_add_ps(r0, r1));
    out[1] = horizontal_sum(_mm_add_ps(g0, g1));
    out[2] = horizontal_sum(_mm_add_ps(b0, b1));
}

#else

void split_row_4(const std::uint8_t* row, int w, std::array<int, 3> order, float* r, float* g,
                 float* b) {
    split_row<4>(row, w, 4, order, r, g, b);
}

void dot3(const float* w, const float* r, const float* g, const float* b, int n, float* out) {
    float sr = 0.0f, sg = 0.0f, sb = 0.0f;
    for (int t = 0; t < n; ++t) {
        sr += w[t] * r[t];
        sg += w[t] * g[t];
        sb += w[t] * b[t];
    }
    out[0] = sr;
    out[1] = sg;
    out[2] = sb;
}

#endif

// A channel c under alpha a laid over white: floor((c * a + 255 * (255 - a)) / 255 + 1/2),
// which is (2n + 255) / 510 in integers for n = c * a + 255 * (255 - a). Indexed [a][c].
using OverWhiteTable = std::array<std::array<std::uint8_t, 256>, 256>;

const OverWhiteTable& over_white_table() {
    static const OverWhiteTable table = [] {
        OverWhiteTable t{};
        for (int a = 0; a < 256; ++a) {
            for (int c = 0; c < 256; ++c) {
                const int n = c * a + 255 * (255 - a);
                t[a][c] = static_cast<std::uint8_t>((2 * n + 255) / 510);
            }
        }
        return t;
    }();
    return table;
}

// split_row of 4-byte pixels laid over white, the alpha at byte `alpha`.
void split_row_over_white(const std::uint8_t* row, int w, std::array<int, 3> order, int alpha,
                          float* r, float* g, float* b) {
    const OverWhiteTable& table = over_white_table();
    for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
        const auto& t = table[p[alpha]];
        r[x] = t[p[order[0]]];
        g[x] = t[p[order[1]]];
        b[x] = t[p[order[2]]];
    }
}

// Filters every source row along x into `out`: src_h rows of size pixels of R, G, B floats.
// C is the channel count when known at compile time; C = 0 takes `channels` at run time.
// With alpha >= 0 (4-byte pixels only) each pixel is first laid over white.
template <int C>
void horizontal_pass(const std::uint8_t* src, int src_w, int src_h, std::size_t stride,
                     int channels, std::array<int, 3> order, int alpha, const AxisFilter& fx,
                     std::vector<float>& out) {
    const int size = static_cast<int>(fx.first.size());
    out.assign(static_cast<std::size_t>(src_h) * size * 3, 0.0f);
    // Padded weights reach at most BLOCK - 1 pixels past the row; those planes stay zero.
    const std::size_t plane_len = static_cast<std::size_t>(src_w) + BLOCK;
    std::vector<float> planes(plane_len * 3, 0.0f);
    float* const pr = planes.data();
    float* const pg = pr + plane_len;
    float* const pb = pg + plane_len;
    for (int y = 0; y < src_h; ++y) {
        const std::uint8_t* row = src + static_cast<std::size_t>(y) * stride;
        if constexpr (C == 4) {
            if (alpha >= 0) {
                split_row_over_white(row, src_w, order, alpha, pr, pg, pb);
            } else {
                split_row_4(row, src_w, order, pr, pg, pb);
            }
        } else {
            split_row<C>(row, src_w, channels, order, pr, pg, pb);
        }
        float* dst = out.data() + static_cast<std::size_t>(y) * size * 3;
        for (int c = 0; c < size; ++c) {
            const int x0 = fx.first[c];
            dot3(fx.weights.data() + fx.offset[c], pr + x0, pg + x0, pb + x0, fx.count[c],
                 dst + 3 * c);
        }
    }
}

std::uint8_t to_channel(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

std::string file_name_of(const QFile& file) {
    return QFileInfo(file).fileName().toStdString();
}

[[noreturn]] void fail(const char* kind, const std::string& file_name, const char* reason) {
    throw ImageLoadError(std::string("无法读取") + kind + " " + file_name + "：" + reason);
}

// Qt reports an image refused by its allocation limit as a generic read failure; the declared
// size tells the two apart.
bool exceeds_allocation_limit(QSize size, QImage::Format format) {
    if (!size.isValid()) {
        return false;
    }
    const int depth =
        format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytes_per_line = (static_cast<qint64>(size.width()) * depth + 31) / 32 * 4;
    return bytes_per_line * size.height() > qint64{QImageReader::allocationLimit()} * 1024 * 1024;
}

const char* reason_of(QImageReader::ImageReaderError error) {
    switch (error) {
        case QImageReader::FileNotFoundError:
            return "文件不存在";
        case QImageReader::DeviceError:
            return "无法打开文件";
        case QImageReader::UnsupportedFormatError:
            return "不支持的图片格式";
        case QImageReader::InvalidDataError:
            return "图片数据已损坏";
        case QImageReader::UnknownError:
            break;
    }
    return "未知错误";
}

}  // namespace

namespace {

// Reduces (or enlarges) the picture to dst_w x dst_h cells, each axis by its own factor. With
// alpha >= 0, the byte offset of the alpha in 4-byte pixels, each pixel is laid over white first.
std::vector<Rgb8> lanczos_resize(const std::uint8_t* src, int src_w, int src_h, std::size_t stride,
                                 int channels, std::array<int, 3> order, int dst_w, int dst_h,
                                 int alpha = -1) {
    if (src == nullptr || src_w < 1 || src_h < 1 || dst_w < 1 || dst_h < 1 || channels < 1 ||
        stride < static_cast<std::size_t>(src_w) * channels) {
        throw std::invalid_argument("lanczos_downsample: empty picture or bad layout");
    }
    for (int o : order) {
        if (o < 0 || o >= channels) {
            throw std::invalid_argument("lanczos_downsample: channel offset outside the pixel");
        }
    }
    if (alpha >= 0 && (channels != 4 || alpha >= 4)) {
        throw std::invalid_argument("lanczos_downsample: alpha needs 4-byte pixels");
    }

    const AxisFilter fx = make_axis_filter(src_w, dst_w, true);
    const AxisFilter fy = make_axis_filter(src_h, dst_h, false);

    std::vector<float> rows;  // src_h x dst_w x 3
    switch (channels) {
        case 1:
            horizontal_pass<1>(src, src_w, src_h, stride, channels, order, alpha, fx, rows);
            break;
        case 3:
            horizontal_pass<3>(src, src_w, src_h, stride, channels, order, alpha, fx, rows);
            break;
        case 4:
            horizontal_pass<4>(src, src_w, src_h, stride, channels, order, alpha, fx, rows);
            break;
        default:
            horizontal_pass<0>(src, src_w, src_h, stride, channels, order, alpha, fx, rows);
            break;
    }

    const std::size_t row_len = static_cast<std::size_t>(dst_w) * 3;
    std::vector<float> acc(row_len);
    std::vector<Rgb8> cells(static_cast<std::size_t>(dst_w) * dst_h);
    for (int r = 0; r < dst_h; ++r) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = fy.weights.data() + fy.offset[r];
        for (int t = 0; t < fy.count[r]; ++t) {
            const float* in = rows.data() + static_cast<std::size_t>(fy.first[r] + t) * row_len;
            for (std::size_t k = 0; k < row_len; ++k) {
                acc[k] += w[t] * in[k];
            }
        }
        for (int c = 0; c < dst_w; ++c) {
            Rgb8& cell = cells[static_cast<std::size_t>(r) * dst_w + c];
            for (int k = 0; k < 3; ++k) {
                cell[k] = to_channel(acc[static_cast<std::size_t>(c) * 3 + k]);
            }
        }
    }
    return cells;
}

// Pixels of a decoded picture as the resampler reads them, with the image that owns them.
struct PixelView {
    QImage owner;
    const std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    int channels = 0;  // also the bytes per pixel
    std::array<int, 3> order{};
    int alpha = -1;  // byte offset of the alpha in a pixel, -1 without one
};

PixelView view_of(const QImage& image) {
    const auto make = [](QImage img, int channels, std::array<int, 3> order, int alpha = -1) {
        PixelView v;
        v.owner = std::move(img);
        v.bits = v.owner.constBits();
        v.width = v.owner.width();
        v.height = v.owner.height();
        v.stride = static_cast<std::size_t>(v.owner.bytesPerLine());
        v.channels = channels;
        v.order = order;
        v.alpha = alpha;
        return v;
    };
    switch (image.format()) {
        case QImage::Format_RGB32:
            return make(image, 4, ARGB32_ORDER);
        case QImage::Format_ARGB32:
            return make(image, 4, ARGB32_ORDER, ARGB32_ALPHA);
        case QImage::Format_RGBX8888:
            return make(image, 4, {0, 1, 2});
        case QImage::Format_RGBA8888:
            return make(image, 4, {0, 1, 2}, 3);
        case QImage::Format_RGB888:
            return make(image, 3, {0, 1, 2});
        case QImage::Format_BGR888:
            return make(image, 3, {2, 1, 0});
        case QImage::Format_Grayscale8:
            return make(image, 1, {0, 0, 0});
        default:
            // Palette, 1-bit, 16-bit and premultiplied formats. Non-premultiplied ARGB32 keeps
            // the colour stored under a transparent pixel (a palette entry, a 16-bit value).
            return make(image.convertToFormat(QImage::Format_ARGB32), 4, ARGB32_ORDER,
                        ARGB32_ALPHA);
    }
}

// The colour the conversion sees in the pixel at `p`: its three taken channels, laid over
// white when `white` is given. Packed as 0x00BBGGRR so that colours compare as integers.
std::uint32_t seen_colour(const std::uint8_t* p, const PixelView& v, const OverWhiteTable* white) {
    if (white != nullptr) {
        const auto& t = (*white)[p[v.alpha]];
        return std::uint32_t{t[p[v.order[0]]]} | std::uint32_t{t[p[v.order[1]]]} << 8 |
               std::uint32_t{t[p[v.order[2]]]} << 16;
    }
    return std::uint32_t{p[v.order[0]]} | std::uint32_t{p[v.order[1]]} << 8 |
           std::uint32_t{p[v.order[2]]} << 16;
}

// The k of pixel_art_block for a decoded picture, 0 when it is not pixel art.
int block_of(const PixelView& v, const OverWhiteTable* white, int size) {
    if (size < 1 || v.width != v.height || v.width % size != 0 || v.width / size < 2) {
        return 0;
    }
    const int k = v.width / size;
    const auto pixel = [&](int x, int y) {
        return v.bits + static_cast<std::size_t>(y) * v.stride +
               static_cast<std::size_t>(x) * v.channels;
    };
    // Row by row, each pixel against the first pixel of its block: memory is read in order and
    // the first pixel that differs ends the scan. A row stored exactly as its block's first row
    // needs no look at its pixels.
    const std::size_t row_bytes = static_cast<std::size_t>(v.width) * v.channels;
    for (int y = 0; y < v.height; ++y) {
        const int top = y - y % k;
        if (top != y && std::memcmp(pixel(0, y), pixel(0, top), row_bytes) == 0) {
            continue;
        }
        for (int x0 = 0; x0 < v.width; x0 += k) {
            const std::uint32_t first = seen_colour(pixel(x0, top), v, white);
            const std::uint8_t* p = pixel(x0, y);
            for (int i = 0; i < k; ++i, p += v.channels) {
                if (seen_colour(p, v, white) != first) {
                    return 0;
                }
            }
        }
    }
    return k;
}

// Under AlphaMode::WHITE the table that lays the picture's pixels over white; none for a
// picture without alpha or under AlphaMode::KEEP.
const OverWhiteTable* whitening(const QImage& image, const PixelView& v, AlphaMode transparent) {
    return transparent == AlphaMode::WHITE && image.hasAlphaChannel() && v.alpha >= 0
               ? &over_white_table()
               : nullptr;
}

}  // namespace

int pixel_art_block(const QImage& image, AlphaMode transparent, int size) {
    if (image.isNull() || size < 1 || image.width() != image.height() ||
        image.width() % size != 0 || image.width() / size < 2) {
        return 0;  // decided by the size alone, without converting the pixels
    }
    const PixelView v = view_of(image);
    return block_of(v, whitening(image, v, transparent), size);
}

std::string pixel_art_note(int block) {
    const std::string k = std::to_string(block);
    return "按像素画导入：每 " + k + "×" + k + " 像素一格";
}

PixelGrid lanczos_downsample(const std::uint8_t* src, int src_w, int src_h, std::size_t stride,
                             int channels, std::array<int, 3> order, int size) {
    if (size < 1) {
        throw std::invalid_argument("lanczos_downsample: empty picture or bad layout");
    }
    PixelGrid grid;
    grid.size = size;
    grid.cells = lanczos_resize(src, src_w, src_h, stride, channels, order, size, size);
    return grid;
}

FitBox fit_box(int width, int height, FitMode fit, int size) {
    if (width < 1 || height < 1 || size < 1) {
        throw std::invalid_argument("fit_box: empty picture or size < 1");
    }
    FitBox box;
    switch (fit) {
        case FitMode::STRETCH:
            box.source = {0, 0, width, height};
            box.cells = {0, 0, size, size};
            break;
        case FitMode::CROP: {
            const int s = std::min(width, height);
            box.source = {(width - s) / 2, (height - s) / 2, s, s};
            box.cells = {0, 0, size, size};
            break;
        }
        case FitMode::PAD: {
            const std::int64_t long_side = std::max(width, height);
            const std::int64_t short_side = std::min(width, height);
            // floor(size * short / long + 1/2) == (2 * size * short + long) / (2 * long).
            const int reduced = std::max<int>(
                1, static_cast<int>((2 * size * short_side + long_side) / (2 * long_side)));
            const int box_w = width >= height ? size : reduced;
            const int box_h = width >= height ? reduced : size;
            box.source = {0, 0, width, height};
            box.cells = {(size - box_w) / 2, (size - box_h) / 2, box_w, box_h};
            break;
        }
    }
    return box;
}

QImage decode_picture(const std::filesystem::path& path, const char* kind) {
    QFile file(path);
    const std::string name = file_name_of(file);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        fail(kind, name, "文件不存在");
    }
    // Opening the file ourselves keeps QImageReader from trying other suffixes on its own.
    if (!file.open(QIODevice::ReadOnly)) {
        fail(kind, name, "无法打开文件");
    }

    QImageReader::setAllocationLimit(ALLOCATION_LIMIT_MB);
    QImageReader reader(&file);
    reader.setAutoTransform(false);
    const QSize declared = reader.size();
    // Qt's JPEG reader can leave the format of a damaged header unset: a value that is no
    // format counts as none.
    const int format_value = static_cast<int>(reader.imageFormat());
    const QImage::Format declared_format =
        format_value > QImage::Format_Invalid && format_value < QImage::NImageFormats
            ? static_cast<QImage::Format>(format_value)
            : QImage::Format_Invalid;
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        if (reader.error() != QImageReader::UnsupportedFormatError &&
            exceeds_allocation_limit(declared, declared_format)) {
            fail(kind, name, "图片过大，超出内存上限");
        }
        fail(kind, name, reason_of(reader.error()));
    }
    return image;
}

PixelGrid downsample_picture(const QImage& image, int size) {
    return downsample_picture(image, ConversionOptions{}, size);
}

PixelGrid downsample_picture(const QImage& image, const ConversionOptions& options, int size) {
    if (image.isNull() || size < 1) {
        throw std::invalid_argument("downsample_picture: empty picture or size < 1");
    }
    const PixelView v = view_of(image);
    const OverWhiteTable* white = whitening(image, v, options.transparent);

    PixelGrid grid;
    grid.size = size;
    // A square picture has nothing to frame, so pixel art needs no fit: each cell is its block.
    if (const int k = block_of(v, white, size); k > 0) {
        grid.pixel_art_block = k;
        grid.cells.resize(static_cast<std::size_t>(size) * size);
        for (int r = 0; r < size; ++r) {
            const std::uint8_t* row = v.bits + static_cast<std::size_t>(r) * k * v.stride;
            for (int c = 0; c < size; ++c) {
                const std::uint32_t colour =
                    seen_colour(row + static_cast<std::size_t>(c) * k * v.channels, v, white);
                grid.cells[static_cast<std::size_t>(r) * size + c] = {
                    static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                    static_cast<std::uint8_t>(colour >> 16)};
            }
        }
        return grid;
    }

    const FitBox box = fit_box(v.width, v.height, options.fit, size);
    const std::uint8_t* origin = v.bits + static_cast<std::size_t>(box.source.top) * v.stride +
                                 static_cast<std::size_t>(box.source.left) * v.channels;
    const std::vector<Rgb8> cells =
        lanczos_resize(origin, box.source.width, box.source.height, v.stride, v.channels, v.order,
                       box.cells.width, box.cells.height,
                       // laid over white while the rows are read, with no composited copy
                       white != nullptr ? v.alpha : -1);

    grid.cells.assign(static_cast<std::size_t>(size) * size, Rgb8{255, 255, 255});
    for (int r = 0; r < box.cells.height; ++r) {
        std::copy_n(cells.begin() + static_cast<std::ptrdiff_t>(r) * box.cells.width,
                    box.cells.width,
                    grid.cells.begin() + static_cast<std::ptrdiff_t>(box.cells.top + r) * size +
                        box.cells.left);
    }
    return grid;
}

PixelGrid load_and_downsample(const std::filesystem::path& path, int size) {
    return downsample_picture(decode_picture(path), size);
}

PixelGrid load_and_downsample(const std::filesystem::path& path, const ConversionOptions& options,
                              int size) {
    return downsample_picture(decode_picture(path), options, size);
}
