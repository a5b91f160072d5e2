/*
 * Runs the built command-line program as a separate process and checks its exit status, its two
 * output streams and the files it writes. The conversion tests use a three-colour palette and 24 x
 * 24 pictures whose result is known cell by cell; the detection tests render a modelled game
 * screen and compare the program's answer with direct calls to the locator and scanner. Both
 * fixtures create their inputs once per suite in a temporary folder, and the tests add files under
 * other names beside them. The expected statuses are 0 for success, 2 for bad arguments, 3 for
 * unreadable input and 4 for unwritable output.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config.h"
#include "core/colour/color_math.h"
#include "core/colour/palette_data.h"
#include "core/colour/qt_image.h"
#include "core/screen/detection_report.h"
#include "core/screen/grid_locator.h"
#include "core/screen/palette_scanner.h"
#include "game_model.h"
#include "png_fixture.h"
#include "process_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Cells along one side of the converted grid. The pictures are drawn at this size, and the row and
// column counts of the JSON are checked against it.
constexpr int N = 24;
// Side of one cell in the preview picture, in pixels; the whole preview is 24 * 16 = 384 pixels
// square.
constexpr int CELL_PX = 16;

using CliRun = ProcessRun;

// Goes through UTF-16, so that Chinese file names reach Qt unchanged whatever the narrow encoding
// of the platform.
QString q(const fs::path& p) {
    return QString::fromStdU16String(p.u16string());
}

// The program can be replaced, which lets the tests of the defaults start a copy from a folder of
// their own.
CliRun run_cli(const QStringList& args, const QString& program = MORVANE_CLI_PATH) {
    return run_process(program, args);
}

// Splits at line feeds without adding an empty entry for a final one, so "a\nb\n" gives two lines.
// Empty lines in the middle are kept, and empty text gives an empty list, on which back() must not
// be called.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// One colour of the test palette, the source of both the file handed to the program and the values
// expected back from it.
struct PaletteEntry {
    const char* name;
    QColor color;
};

// Index order matters: the picture below needs 白 most, then 红; 蓝 not at all.
const PaletteEntry PALETTE[] = {
    {"白", QColor(255, 255, 255)},
    {"红", QColor(200, 30, 30)},
    {"蓝", QColor(30, 60, 200)},
};
// WHITE and RED are positions in PALETTE and also the indices the program reports, so they must
// follow any reordering of the table.
constexpr int WHITE = 0;
constexpr int RED = 1;

// Far enough from the whole test palette to be flagged at the default threshold;
// FlagsCellsStrictlyAboveThreshold asserts that its distance is above 12.
const QColor FAR_GREEN(0, 255, 0);
// Scattered so that a transposed or mirrored grid puts them elsewhere.
const std::pair<int, int> GREEN_CELLS[] = {{0, 0}, {3, 7}, {12, 5}, {23, 22}};

// The first five rows and the first three cells of row 10. The partial row makes the pattern
// differ from its transposed and mirrored forms.
bool is_red_cell(int row, int col) {
    return row < 5 || (row == 10 && col < 3);
}
// 5 * 24 + 3 = 123 red cells, which leaves 576 - 123 = 453 white ones. It must be changed together
// with is_red_cell.
constexpr int RED_CELLS = 5 * N + 3;

bool is_green_cell(int row, int col) {
    return std::find(std::begin(GREEN_CELLS), std::end(GREEN_CELLS), std::pair{row, col}) !=
           std::end(GREEN_CELLS);
}

std::string palette_json() {
    json colors = json::array();
    for (const auto& e : PALETTE) {
        // A braced list whose entries are pairs starting with a string becomes a JSON object, here
        // with "rgb" and "name". The array keeps the order of PALETTE, which fixes the indices.
        colors.push_back(
            {{"rgb", {e.color.red(), e.color.green(), e.color.blue()}}, {"name", e.name}});
    }
    return json{{"grid_columns", 4}, {"colors", colors}}.dump(2);
}

// A picture at the grid's own size goes through the resampler unchanged, so every cell's
// colour, and with it every count below, is known exactly.
void save_grid_picture(const fs::path& path, bool (*is_marked)(int, int), const QColor& marked) {
    QImage img(N, N, QImage::Format_RGB888);
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c) {
            // Qt takes x before y, so the column goes first; is_marked takes the row first.
            img.setPixelColor(c, r, is_marked(r, c) ? marked : PALETTE[WHITE].color);
        }
    }
    // ASSERT_ macros return from the enclosing function without a value, so this helper must
    // return void. The return ends the helper alone, not the test or set-up that called it.
    ASSERT_TRUE(img.save(q(path), "PNG"));
}

// The smallest CIEDE2000 difference from `c` to the test palette, as the converter computes it.
double nearest_distance(const QColor& c) {
    std::vector<Lab> labs;
    for (const auto& e : PALETTE) {
        labs.push_back(rgb_to_lab(
            Rgb{double(e.color.red()), double(e.color.green()), double(e.color.blue())}));
    }
    // Uses the project's own conversion and difference functions, so a threshold taken from this
    // result can be compared with the program's distances down to the last bits.
    const auto d =
        delta_e_2000(rgb_to_lab(Rgb{double(c.red()), double(c.green()), double(c.blue())}), labs);
    return *std::min_element(d.begin(), d.end());
}

// Fixture of the conversion tests. The folder and its pictures are shared by the whole suite, so a
// test that needs a different input writes a new file instead of changing a shared one.
class Cli : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Has to come first: the path helpers below read dir_.
        dir_ = new TempDir;
        write_file(palette(), palette_json());
        // A Chinese file name must reach the decoder intact.
        save_grid_picture(two_colours(), is_red_cell, PALETTE[RED].color);
        save_grid_picture(with_far_cells(), is_green_cell, FAR_GREEN);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static fs::path dir() { return dir_->path(); }
    static fs::path palette() { return dir() / "palette.json"; }
    // The u8 literal is taken as UTF-8 by the path class, independent of the locale.
    static fs::path two_colours() { return dir() / u8"两色图.png"; }
    static fs::path with_far_cells() { return dir() / "far.png"; }

    // Extra options are appended after --palette, so a test can add to the command line but cannot
    // take the palette away.
    static CliRun convert(const fs::path& picture, QStringList extra = {}) {
        return run_cli(QStringList{"convert", q(picture), "--palette", q(palette())} + extra);
    }

  private:
    static TempDir* dir_;
};

TempDir* Cli::dir_ = nullptr;

TEST_F(Cli, BadArgumentsExitWithTwo) {
    const QString pic = q(two_colours());
    const QString pal = q(palette());
    const QString out_json = q(dir() / "bad-args.json");
    // Each case is a valid conversion but for the one fault, so ignoring the fault would
    // exit 0.
    const std::vector<QStringList> cases = {
        {},
        {"paint", pic, "--palette", pal},
        {"convert"},
        {"convert", "--palette", pal},
        {"convert", pic, "--palette", pal, "--bogus"},
        {"convert", pic, "--palette", pal, "-x"},
        {"convert", pic, "--palette"},
        {"convert", pic, "--palette", pal, "--threshold"},
        {"convert", pic, "--palette", pal, "--threshold", "abc"},
        {"convert", pic, "--palette", pal, "--threshold", "12x"},
        {"convert", pic, "--palette", pal, "--threshold", "-1"},
        {"convert", pic, "--palette", pal, "--threshold", "nan"},
        {"convert", pic, "--palette", pal, "--threshold", "inf"},
        {"convert", pic, "--palette", pal, "--threshold="},
        {"convert", pic, "--palette", pal, "--json", "--threshold", "5"},
        {"convert", pic, "--palette", pal, "--json", out_json, "--json", out_json},
        {"convert", pic, pic, "--palette", pal},
        {"convert", "-", "--palette", pal},
        {"convert", pic, "--palette", pal, "--preview", "-"},
        {"convert", pic, "--palette", pal, "--fit", "square"},
        {"convert", pic, "--palette", pal, "--fit", "Crop"},
        {"convert", pic, "--palette", pal, "--fit="},
        {"convert", pic, "--palette", pal, "--transparent", "black"},
        {"convert", pic, "--palette", pal, "--dither", "yes"},
        {"convert", pic, "--palette", pal, "--dither", "fs", "--dither", "none"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(has_chinese(r.err)) << r.err;
        EXPECT_NE(r.err.find("“morvane-cli --help”"), std::string::npos) << r.err;
        // A refused command leaves standard output empty, so a script reading it cannot mistake
        // the message for a result.
        EXPECT_EQ(r.out, "");
    }
    // Two of the cases involve --json, one of them with this path given twice; the refusal has to
    // come before the file is created.
    EXPECT_FALSE(fs::exists(dir() / "bad-args.json"));
}

TEST_F(Cli, HelpExitsWithZero) {
    // Help must work both on its own and after the command name, where the missing picture would
    // otherwise be an error.
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"convert", "--help"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("morvane-cli convert"), std::string::npos) << r.out;
        for (const char* option :
             {"--fit stretch|crop|pad", "--transparent keep|white", "--dither none|fs"}) {
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
        }
    }
    const CliRun v = run_cli({"--version"});
    EXPECT_EQ(v.status, 0);
    // rfind with position 0 tests for a prefix: it finds the text at the very start or not at all.
    EXPECT_EQ(v.out.rfind("morvane-cli ", 0), 0u) << v.out;
}

// An option's word named wrongly is refused with the words it takes.
TEST_F(Cli, UnknownOptionWordListsTheChoices) {
    const CliRun r = convert(two_colours(), {"--fit", "square"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--fit 的值“square”无效：应为 stretch、crop 或 pad。"), std::string::npos)
        << r.err;
}

TEST_F(Cli, UnreadableInputsExitWithThree) {
    write_file(dir() / "not-a-picture.png", "this is text, not a PNG");
    write_file(dir() / "not-json.json", "{\"colors\": [");
    write_file(dir() / "no-colors.json", "{\"grid_columns\": 4}");
    // Valid JSON with a colour of two components instead of three, so the failure comes from
    // checking the contents and not from parsing.
    write_file(dir() / "bad-rgb.json", R"({"colors": [{"rgb": [1, 2], "name": "x"}]})");

    struct Case {
        const char* what;
        fs::path picture;
        fs::path palette;
        std::string named;  // the file the message must name
    };
    // Each case pairs one bad input with one good one, so the name in the message shows which of
    // the two was refused.
    const Case cases[] = {
        {"missing picture", dir() / "absent.png", palette(), "absent.png"},
        {"undecodable picture", dir() / "not-a-picture.png", palette(), "not-a-picture.png"},
        {"missing palette", two_colours(), dir() / "absent.json", "absent.json"},
        {"palette not JSON", two_colours(), dir() / "not-json.json", "not-json.json"},
        {"palette without colours", two_colours(), dir() / "no-colors.json", "no-colors.json"},
        {"palette with a bad colour", two_colours(), dir() / "bad-rgb.json", "bad-rgb.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r = run_cli({"convert", q(c.picture), "--palette", q(c.palette)});
        EXPECT_EQ(r.status, 3);
        EXPECT_TRUE(has_chinese(r.err)) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// libpng prints its own English lines (an error straight to the standard error, a warning
// through Qt's log); the tool's only words about a picture are its own.
TEST_F(Cli, DecoderMessagesStayOutOfTheOutput) {
    write_file(dir() / "cut.png", png_header_only(64, 64));
    const CliRun cut = convert(dir() / "cut.png");
    EXPECT_EQ(cut.status, 3);
    // The whole of standard error is compared, not a part of it, so one extra line from the
    // decoder would fail the test.
    EXPECT_EQ(cut.err, "无法读取图片 cut.png：图片数据已损坏\n");
    EXPECT_EQ(cut.out, "");

    // The same broken file through the other command, whose message calls it a screenshot (截图)
    // rather than a picture (图片).
    const CliRun detect = run_cli({"detect", q(dir() / "cut.png"), "--palette", q(palette())});
    EXPECT_EQ(detect.status, 3);
    EXPECT_EQ(detect.err, "无法读取截图 cut.png：图片数据已损坏\n");

    // A comment chunk with a wrong checksum: libpng warns, drops the chunk and decodes the rest.
    std::string png = read_file(two_colours());
    // The length is given because the keyword and the text are separated by a zero byte: 7 + 1 + 5
    // = 13. Without it the string would end at "Comment".
    const std::string bad_text = png_chunk("tEXt", std::string("Comment\0hello", 13));
    std::string broken = bad_text;
    // A chunk ends with its checksum, so flipping the lowest bit of the last byte makes the
    // checksum wrong and leaves length, type and text intact.
    broken[broken.size() - 1] = static_cast<char>(broken.back() ^ 1);
    // The signature takes 8 bytes and IHDR 4 + 4 + 13 + 4 = 25 (length, type, data, checksum), so
    // the insertion is at offset 33. IHDR has to stay the first chunk of a PNG.
    png.insert(8 + 25, broken);  // after the signature and the IHDR chunk
    write_file(dir() / "warned.png", png);
    const CliRun warned = convert(dir() / "warned.png");
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err, "");
    EXPECT_NE(warned.out.find("红 ×" + std::to_string(RED_CELLS)), std::string::npos) << warned.out;
}

TEST_F(Cli, SummaryListsNeededColoursByCount) {
    const CliRun r = convert(two_colours());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = lines_of(r.out);
    // Compared as a whole list, which checks the order (453 white before 123 red), the absence of
    // the unused blue, and the default threshold of 12 in the last line.
    const std::vector<std::string> expected = {
        "需要 2 种颜色：",
        "白 ×" + std::to_string(N * N - RED_CELLS),
        "红 ×" + std::to_string(RED_CELLS),
        "色差超过 12 的格子：0 个",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(Cli, FlagsCellsStrictlyAboveThreshold) {
    const double d = nearest_distance(FAR_GREEN);
    ASSERT_GT(d, 12.0);
    char exact[64];
    // Seventeen significant digits bring a double back unchanged, so the program parses exactly d,
    // as the "equal is not above" case needs.
    std::snprintf(exact, sizeof exact, "%.17g", d);
    const int greens = static_cast<int>(std::size(GREEN_CELLS));

    struct Case {
        QString threshold;
        int flagged;
    };
    // At a threshold of 0 the white cells stay unflagged, since their distance is exactly 0 and 0
    // is not above 0. Just below d the four green cells are flagged; at d itself none is.
    const Case cases[] = {
        {"", greens},  // the default of 12
        {"0", greens}, {QString::number(d - 1e-6, 'g', 17), greens},
        {exact, 0},  // equal is not above
        {"1000", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threshold.toStdString());
        // An empty threshold stands for leaving the option out; passing it as an empty value would
        // be a bad argument.
        const CliRun r = c.threshold.isEmpty()
                             ? convert(with_far_cells())
                             : convert(with_far_cells(), {"--threshold", c.threshold});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = lines_of(r.out);
        ASSERT_FALSE(lines.empty());
        // Just the end of the line is compared, because its beginning repeats the threshold in the
        // program's own number format.
        const std::string tail = "的格子：" + std::to_string(c.flagged) + " 个";
        EXPECT_TRUE(lines.back().ends_with(tail)) << lines.back();
    }
}

TEST_F(Cli, JsonAgreesWithThePicture) {
    const fs::path out = dir() / "result.json";
    const CliRun r = convert(two_colours(), {"--json", q(out)});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = json::parse(read_file(out));

    // The sizes are asserted before the loop, because indexing a const JSON array with [] does not
    // check bounds.
    ASSERT_EQ(doc.at("pixels").size(), std::size_t(N));
    ASSERT_EQ(doc.at("indices").size(), std::size_t(N));
    ASSERT_EQ(doc.at("distances").size(), std::size_t(N));
    int counted[std::size(PALETTE)] = {};
    for (int row = 0; row < N; ++row) {
        for (int col = 0; col < N; ++col) {
            SCOPED_TRACE(testing::Message() << "cell " << row << "," << col);
            const int want = is_red_cell(row, col) ? RED : WHITE;
            const QColor& c = PALETTE[want].color;
            EXPECT_EQ(doc["pixels"][row][col], json({c.red(), c.green(), c.blue()}));
            EXPECT_EQ(doc["indices"][row][col].get<int>(), want);
            // Exact equality holds because the picture is not resampled and both of its colours
            // are palette entries.
            EXPECT_EQ(doc["distances"][row][col].get<double>(), 0.0);
            // Counts what the program reported, not what was drawn, so "needed" is checked below
            // against the program's own indices.
            ++counted[doc["indices"][row][col].get<int>()];
        }
    }
    // Pairs that start with a number become nested arrays, so this is [[0, 453], [1, 123]], with
    // the most needed colour first.
    EXPECT_EQ(doc.at("needed"), json({{WHITE, counted[WHITE]}, {RED, counted[RED]}}));
    EXPECT_EQ(counted[RED], RED_CELLS);
}

// Each option changes what it should, and the JSON keeps its shape: "pixels" are the reduced
// colours, before any dithering.
TEST_F(Cli, ConversionOptionsShapeTheResult) {
    const QColor red = PALETTE[RED].color;
    const json white_rgb = {255, 255, 255};
    const json red_rgb = {red.red(), red.green(), red.blue()};
    // "--json -" puts the document on standard output, so no file is needed. The check is an
    // EXPECT because the lambda returns a value, which an ASSERT does not allow.
    const auto convert_json = [&](const fs::path& picture, QStringList options) {
        const CliRun r = convert(picture, QStringList{"--json", "-"} + options);
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(r.out);
    };

    // Framing: a 24 x 12 red picture fills the grid when stretched, and sits in rows 6-17 on
    // white when padded.
    QImage wide(N, N / 2, QImage::Format_RGB32);
    wide.fill(red);
    ASSERT_TRUE(wide.save(q(dir() / "wide.png"), "PNG"));
    const json stretched = convert_json(dir() / "wide.png", {});
    const json padded = convert_json(dir() / "wide.png", {"--fit", "pad"});
    // Written with "=" where the padded run uses a separate word, so both spellings of an option
    // are covered.
    const json cropped = convert_json(dir() / "wide.png", {"--fit=crop"});
    for (int row = 0; row < N; ++row) {
        // The picture is 12 rows high and centred: (24 - 12) / 2 = 6 white rows above it, and 6
        // below from row 18 on.
        const bool inside = row >= 6 && row < 18;
        for (int col = 0; col < N; ++col) {
            SCOPED_TRACE(testing::Message() << "cell " << row << "," << col);
            EXPECT_EQ(stretched["pixels"][row][col], red_rgb);
            EXPECT_EQ(padded["pixels"][row][col], inside ? red_rgb : white_rgb);
            EXPECT_EQ(padded["indices"][row][col].get<int>(), inside ? RED : WHITE);
            EXPECT_EQ(cropped["pixels"][row][col], red_rgb);
        }
    }
    // Both colours cover 12 * 24 = 288 cells; on this tie white, with the lower index, is expected
    // first.
    EXPECT_EQ(padded["needed"], json({{WHITE, 12 * N}, {RED, 12 * N}}));

    // Transparency: a clear left half storing black, an opaque red right half.
    QImage sprite(N, N, QImage::Format_ARGB32);
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            sprite.setPixel(x, y, x < N / 2 ? qRgba(0, 0, 0, 0) : red.rgba());
        }
    }
    ASSERT_TRUE(sprite.save(q(dir() / "sprite.png"), "PNG"));
    const json kept = convert_json(dir() / "sprite.png", {"--transparent", "keep"});
    const json whitened = convert_json(dir() / "sprite.png", {"--transparent", "white"});
    // Column 2 lies in the clear half (x < 12) and column 20, used below, in the opaque one.
    // Storing black under the clear pixels tells the modes apart: keep shows the stored colour,
    // white replaces it.
    EXPECT_EQ(kept["pixels"][3][2], json({0, 0, 0}));
    EXPECT_EQ(whitened["pixels"][3][2], white_rgb);
    EXPECT_EQ(whitened["indices"][3][2].get<int>(), WHITE);
    EXPECT_EQ(whitened["pixels"][3][20], red_rgb);

    // Dithering: a flat grey between the palette's colours. Matched alone every cell takes the
    // same colour; dithered, the cells mix colours, while "pixels" stay the grey and each
    // distance is that of the plain match, from the grey to its nearest colour.
    QImage grey(N, N, QImage::Format_RGB32);
    grey.fill(QColor(160, 110, 110));
    ASSERT_TRUE(grey.save(q(dir() / "grey.png"), "PNG"));
    const json plain = convert_json(dir() / "grey.png", {"--dither", "none"});
    const json dithered = convert_json(dir() / "grey.png", {"--dither", "fs"});
    EXPECT_EQ(plain["needed"].size(), 1u);
    EXPECT_GE(dithered["needed"].size(), 2u);
    int total = 0;
    // Each entry is an index and a count. Dithering may move cells between colours, but the counts
    // must still add up to 24 * 24 = 576.
    for (const auto& pair : dithered["needed"]) {
        total += pair[1].get<int>();
    }
    EXPECT_EQ(total, N * N);
    const double d = nearest_distance(QColor(160, 110, 110));
    for (int row = 0; row < N; ++row) {
        for (int col = 0; col < N; ++col) {
            SCOPED_TRACE(testing::Message() << "cell " << row << "," << col);
            EXPECT_EQ(dithered["pixels"][row][col], json({160, 110, 110}));
            EXPECT_DOUBLE_EQ(dithered["distances"][row][col].get<double>(), d);
        }
    }
    // The two runs must agree exactly, while the comparison with d above allows for a few units in
    // the last place.
    EXPECT_EQ(dithered["distances"], plain["distances"]);
}

// A picture of 24 k x 24 k pixels in blocks of one colour is read block by block: the same
// cells as the 24 x 24 design, with the block named first in the summary and in the JSON.
TEST_F(Cli, EnlargedPixelArtIsReadBlockByBlock) {
    const QImage design(q(two_colours()));
    ASSERT_FALSE(design.isNull());
    const fs::path big = dir() / "two_x4.png";
    // The fast transformation copies the nearest pixel without blending, so each cell becomes a 4
    // x 4 block of one colour in a 96 x 96 picture.
    ASSERT_TRUE(design.scaled(4 * N, 4 * N, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .save(q(big), "PNG"));
    const CliRun small = convert(two_colours());
    const CliRun r = convert(big);
    ASSERT_EQ(r.status, 0) << r.err;
    // The block line is put in front and the rest equals the summary of the small picture, which
    // itself has no such line.
    EXPECT_EQ(r.out, "按像素画导入：每 4×4 像素一格\n" + small.out);

    // The dithering and padding options are given on purpose: the indices and pixels must still
    // equal those of the plain run, so neither changes a picture read by blocks.
    const CliRun as_json = convert(big, {"--json", "-", "--dither", "fs", "--fit", "pad"});
    ASSERT_EQ(as_json.status, 0) << as_json.err;
    const json doc = json::parse(as_json.out);
    EXPECT_EQ(doc.at("pixel_art_block"), 4);
    // With the JSON on standard output the complete summary, block line included, moves to
    // standard error unchanged.
    EXPECT_EQ(as_json.err, r.out);
    const json plain = json::parse(convert(two_colours(), {"--json", "-"}).out);
    // 0 marks a picture that was not read by blocks, as at the grid's own size.
    EXPECT_EQ(plain.at("pixel_art_block"), 0);
    EXPECT_EQ(doc["indices"], plain["indices"]);
    EXPECT_EQ(doc["pixels"], plain["pixels"]);
}

TEST_F(Cli, JsonToStandardOutputMovesTheSummaryToStandardError) {
    const CliRun r = convert(with_far_cells(), {"--json", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = json::parse(r.out);  // throws, failing the test, if the summary got mixed in
    ASSERT_FALSE(doc.at("needed").empty());
    // Rebuilds a summary line from each JSON pair and looks for it in the text, so the two forms
    // of the result must agree on colours and counts.
    for (const auto& pair : doc["needed"]) {
        const std::string line = std::string(PALETTE[pair[0].get<int>()].name) + " ×" +
                                 std::to_string(pair[1].get<int>()) + "\n";
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find("的格子：" + std::to_string(std::size(GREEN_CELLS)) + " 个"),
              std::string::npos)
        << r.err;
    for (const auto& [row, col] : GREEN_CELLS) {
        EXPECT_EQ(doc["pixels"][row][col], json({0, 255, 0}));
        EXPECT_GT(doc["distances"][row][col].get<double>(), 12.0);
    }
    // Cell (1, 1) is white and not among the scattered green cells, so the distance is 0 where the
    // picture already has a palette colour.
    EXPECT_EQ(doc["distances"][1][1].get<double>(), 0.0);
}

TEST_F(Cli, PreviewShowsPaletteColoursAndFramesFlaggedCells) {
    const fs::path out = dir() / u8"预览.png";
    // One run writes both files, so the picture can be compared with the indices of the same
    // conversion.
    const CliRun r =
        convert(with_far_cells(), {"--preview", q(out), "--json", q(dir() / "p.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = json::parse(read_file(dir() / "p.json"));
    const QImage img(q(out));
    ASSERT_FALSE(img.isNull());
    ASSERT_EQ(img.width(), N * CELL_PX);
    ASSERT_EQ(img.height(), N * CELL_PX);

    // Close to the palette's red (200, 30, 30) but not equal to it, so a frame cannot be mistaken
    // for a red fill.
    const QColor frame(220, 60, 60);
    std::set<int> green_matches;
    for (int row = 0; row < N; ++row) {
        for (int col = 0; col < N; ++col) {
            SCOPED_TRACE(testing::Message() << "cell " << row << "," << col);
            const int idx = doc["indices"][row][col].get<int>();
            const QColor fill = PALETTE[idx].color;
            // First and last pixel of the cell on both axes: cell (3, 7) covers x 112 to 127 and y
            // 48 to 63.
            const int x0 = col * CELL_PX, y0 = row * CELL_PX, x1 = x0 + CELL_PX - 1,
                      y1 = y0 + CELL_PX - 1;
            // Cells that are not flagged must show their fill right up to the border, so a line
            // drawn between cells would fail here.
            const QColor edge = is_green_cell(row, col) ? frame : fill;
            EXPECT_EQ(img.pixelColor(x0 + CELL_PX / 2, y0 + CELL_PX / 2), fill);
            // The four corners and the middle of the top and left sides, enough to notice a frame
            // that is shifted or left open there.
            const std::pair<int, int> edge_points[] = {{x0, y0},
                                                       {x1, y0},
                                                       {x0, y1},
                                                       {x1, y1},
                                                       {x0 + CELL_PX / 2, y0},
                                                       {x0, y0 + CELL_PX / 2}};
            for (auto [x, y] : edge_points) {
                EXPECT_EQ(img.pixelColor(x, y), edge) << x << "," << y;
            }
            if (is_green_cell(row, col)) {
                // The four green cells share one source colour, so they must match the same
                // palette index; the set is expected to hold one entry.
                green_matches.insert(idx);
            } else {
                EXPECT_EQ(idx, WHITE);
            }
        }
    }
    // The far cells still show a palette colour inside their frame.
    EXPECT_EQ(green_matches.size(), 1u);
}

TEST_F(Cli, UnwritableOutputExitsWithFourAndStillSummarises) {
    const fs::path missing_dir = dir() / "no-such-folder";
    const fs::path good_json = dir() / "written-anyway.json";
    const fs::path good_png = dir() / "written-anyway.png";
    struct Case {
        const char* what;
        QStringList args;
        fs::path still_written;
    };
    // Each output fails once while the other is writable, so a program that stops at the first
    // failure is caught whichever one it writes first.
    const Case cases[] = {
        {"json", {"--json", q(missing_dir / "r.json"), "--preview", q(good_png)}, good_png},
        {"preview", {"--preview", q(missing_dir / "p.png"), "--json", q(good_json)}, good_json},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before the run, so that finding the file afterwards proves this run wrote it.
        fs::remove(c.still_written);
        const CliRun r = convert(two_colours(), c.args);
        EXPECT_EQ(r.status, 4);
        EXPECT_TRUE(has_chinese(r.err)) << r.err;
        EXPECT_NE(r.err.find("no-such-folder"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("红 ×" + std::to_string(RED_CELLS)), std::string::npos) << r.out;
        EXPECT_TRUE(fs::exists(c.still_written));
    }
}

// The defaults live beside the executable, so run a copy in a folder of its own.
TEST_F(Cli, DefaultsComeFromBesideTheExecutable) {
    TempDir home;
    const fs::path exe = home.path() / "morvane-cli";
    ASSERT_TRUE(QFile::copy(MORVANE_CLI_PATH, q(exe)));
    const QStringList args = {"convert", q(with_far_cells())};
    const int greens = static_cast<int>(std::size(GREEN_CELLS));

    // Has to run before the palette is copied into the folder: with no --palette and no default
    // file, the message must give the full path that was tried.
    const CliRun no_palette = run_cli(args, q(exe));
    EXPECT_EQ(no_palette.status, 3);
    EXPECT_NE(no_palette.err.find((home.path() / "known_palette.json").string()), std::string::npos)
        << no_palette.err;

    write_file(home.path() / "known_palette.json", palette_json());
    const double d = nearest_distance(FAR_GREEN);
    struct Case {
        const char* config;  // nullptr: no settings file
        int flagged;
    };
    // One above the distance of the green cells, a margin that makes the six decimals of to_string
    // harmless; none of the four is then flagged.
    const std::string above = "{\"match_threshold\": " + std::to_string(d + 1) + "}";
    const Case cases[] = {
        {nullptr, greens},
        {above.c_str(), 0},
        {"{\"match_threshold\": \"high\"}", greens},  // a mistyped value keeps the default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config ? c.config : "no config.json");
        if (c.config) {
            write_file(home.path() / "config.json", c.config);
        } else {
            // Takes away what an earlier case or run may have left, since the folder is shared by
            // the whole loop.
            fs::remove(home.path() / "config.json");
        }
        const CliRun r = run_cli(args, q(exe));
        ASSERT_EQ(r.status, 0) << r.err;
        const auto lines = lines_of(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().ends_with("的格子：" + std::to_string(c.flagged) + " 个"))
            << lines.back();
        // --threshold wins over the settings file.
        const CliRun forced = run_cli(args + QStringList{"--threshold", "0"}, q(exe));
        EXPECT_TRUE(
            lines_of(forced.out).back().ends_with("的格子：" + std::to_string(greens) + " 个"))
            << forced.out;
    }
}

void save_png(const fs::path& path, const BgrImage& img) {
    ASSERT_TRUE(qimage_of(img).save(q(path), "PNG"));
}

// The format is named, so a file with other contents is not decoded. A failure gives an empty
// image, which the size checks of the caller then report.
BgrImage load_png(const fs::path& path) {
    const QImage decoded(q(path), "PNG");
    return decoded.isNull() ? BgrImage() : bgr_image_of(decoded);
}

// Fixture of the detection tests, built on the shipped palette. The model stays in memory beside
// the saved screenshot, so a test can render the same picture again and work out the expected
// result itself.
class Detect : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const std::optional<KnownPalette> p = KnownPalette::load(PALETTE_PATH);
        ASSERT_TRUE(p.has_value());
        palette_ = new KnownPalette(*p);
        game_ = new GameModel(*palette_);
        // Scrolled and with a colour selected, so detection is tested on a panel that is not in
        // its initial state.
        game_->set_scroll_px(200);
        game_->select_color(30);
        for (int i = 0; i < 40; ++i) {
            // The steps of 7 and 5 scatter the cells, for example index 13 at (7, 5) for i = 1.
            // Both coordinates repeat after 24 steps, so i = 25 paints (7, 5) again; the later
            // colour stays, and 24 different cells end up painted.
            game_->set_cell((i * 7) % 24, (i * 5) % 24, (i * 13) % palette_->size());
        }
        save_png(screen(), game_->render(0));
        BgrImage blank(200, 150);
        // One value for all channels gives a flat grey, with neither a canvas nor swatches to
        // find.
        std::fill(blank.data.begin(), blank.data.end(), std::uint8_t(128));
        save_png(blank_capture(), blank);
    }
    static void TearDownTestSuite() {
        // Deleted in the reverse order of creation, so the model does not outlive the palette it
        // was built on.
        delete game_;
        delete palette_;
        delete dir_;
        game_ = nullptr;
        palette_ = nullptr;
        dir_ = nullptr;
    }

    static fs::path dir() { return dir_->path(); }
    static fs::path screen() { return dir() / u8"游戏截图.png"; }
    static fs::path blank_capture() { return dir() / "blank.png"; }
    static const KnownPalette& palette() { return *palette_; }
    // Handed out as const, so a test cannot change the model away from the screenshot saved at
    // set-up.
    static const GameModel& game() { return *game_; }

    static CliRun detect(const fs::path& capture, QStringList extra = {}) {
        return run_cli(QStringList{"detect", q(capture), "--palette", q(PALETTE_PATH)} + extra);
    }

  private:
    static TempDir* dir_;
    static KnownPalette* palette_;
    static GameModel* game_;
};

TempDir* Detect::dir_ = nullptr;
KnownPalette* Detect::palette_ = nullptr;
GameModel* Detect::game_ = nullptr;

TEST_F(Detect, ReadsARenderedScreen) {
    // The capture was taken of a game area at (300, 200) on screen.
    const Region roi{300, 200, game().layout().window_w, game().layout().window_h};
    // The offset differs from zero on both axes, so a result left in capture coordinates would not
    // match the expected screen coordinates.
    const CliRun r = detect(
        screen(), {"--roi", QStringLiteral("300,200,%1,%2").arg(roi.w).arg(roi.h), "--json", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = json::parse(r.out);

    // PNG is lossless and the model has not changed since set-up, so these are the pixels the
    // program read from the file.
    const BgrImage capture = game().render(0);
    const auto grid = locate_grid(capture, roi);
    ASSERT_TRUE(grid.has_value());
    EXPECT_EQ(doc.at("grid"), json({{"origin_x", grid->origin_x},
                                    {"origin_y", grid->origin_y},
                                    {"cell_w", grid->cell_w},
                                    {"cell_h", grid->cell_h},
                                    {"size", 24}}));
    const GameRect panel = game().panel_rect();
    // The model gives the panel relative to the window; adding the origin of the area, (300, 200),
    // turns it into screen coordinates.
    EXPECT_EQ(doc.at("panel"), json({300 + panel.x, 200 + panel.y, panel.w, panel.h}));

    // The scan order of one fresh scan, and every point on its swatch.
    PaletteScanner scanner(palette(), roi);
    json expected = json::array();
    for (const auto& [index, point] : scanner.scan(capture)) {
        expected.push_back({index, point.x, point.y});
    }
    EXPECT_EQ(doc.at("visible"), expected);
    // Keeps the loop below from passing on an empty or nearly empty list.
    ASSERT_GE(doc["visible"].size(), 28u);
    for (const auto& v : doc["visible"]) {
        const auto part = game().swatch_visible_rect(v[0].get<int>(), 0);
        ASSERT_TRUE(part.has_value());
        // Goes back from screen to window coordinates. The point must lie in the visible part of
        // the swatch, since a swatch cut by the panel's border could not be clicked elsewhere.
        EXPECT_TRUE(part->contains(v[1].get<int>() - 300, v[2].get<int>() - 200)) << v;
    }

    // The summary went to standard error, in Chinese.
    const auto lines = lines_of(r.err);
    // One line each for the canvas, the panel and the swatches, in this order.
    ASSERT_EQ(lines.size(), 3u) << r.err;
    EXPECT_EQ(lines[0], canvas_summary(grid));
    EXPECT_TRUE(has_chinese(lines[1])) << lines[1];
    EXPECT_NE(lines[1].find(std::to_string(300 + panel.x)), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], swatches_summary(scanner.scan(capture), palette()));
}

TEST_F(Detect, WritesTheOverlayTheDetectionCheckDraws) {
    const fs::path overlay = dir() / u8"叠加图.png";
    const fs::path out = dir() / "detect.json";
    const CliRun r = detect(screen(), {"--overlay", q(overlay), "--json", q(out)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).size(), 3u) << r.out;  // the summary on standard output

    const BgrImage capture = game().render(0);
    // With no --roi the program takes the whole capture as the area with its origin at (0, 0), so
    // the expected overlay is drawn for that region.
    const Region roi{0, 0, capture.width, capture.height};
    PaletteScanner scanner(palette(), roi);
    const BgrImage expected =
        draw_detection_overlay(capture, roi, locate_grid(capture, roi), scanner.scan(capture));
    const BgrImage written = load_png(overlay);
    ASSERT_EQ(written.width, capture.width);
    ASSERT_EQ(written.height, capture.height);
    // Compared inside EXPECT_TRUE so that a failure does not print both pixel buffers.
    EXPECT_TRUE(written.data == expected.data);
    // Rules out an overlay that is a plain copy of the capture.
    EXPECT_FALSE(written.data == capture.data);
    EXPECT_EQ(json::parse(read_file(out)).at("visible").size(), scanner.scan(capture).size());
}

TEST_F(Detect, CaptureWithoutGameFindsNothingAndSaysSo) {
    const CliRun r = detect(blank_capture(), {"--json", "-"});
    // Finding nothing is a valid answer, not an error: the status is 0 and all three keys are
    // present, as null or an empty list.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(r.out), json::parse(R"({"grid": null, "panel": null, "visible": []})"));
    const auto lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 3u) << r.err;
    EXPECT_EQ(lines[0], canvas_summary(std::nullopt));
    // The same words as the detection check in the window: no success mark for nothing found.
    EXPECT_EQ(lines[2], swatches_summary(VisibleSwatches{}, palette()));
    EXPECT_EQ(lines[2].rfind("✗ ", 0), 0u) << lines[2];
}

TEST_F(Detect, ExactSwatchesPassAThresholdOfZero) {
    // The model draws swatches in exact palette colours, so their distance is 0. They pass at a
    // threshold of 0 because a distance equal to the threshold is accepted.
    const CliRun r = detect(screen(), {"--json", "-", "--threshold", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GE(json::parse(r.out).at("visible").size(), 28u);
}

TEST_F(Detect, BadArgumentsExitWithTwo) {
    const QString shot = q(screen());
    const QString pal = q(PALETTE_PATH);
    const QString out_json = q(dir() / "bad-detect.json");
    const QString out_png = q(dir() / "bad-detect.png");
    // The area is tried with three numbers, with five, with letters, with a width of 10, with a
    // height of 801 and given twice. --preview here and --overlay in the last case are options of
    // the other command and must be refused, not ignored.
    const std::vector<QStringList> cases = {
        {"detect", "--palette", pal},
        {"detect", shot, "--palette", pal, "--roi", "1,2,3"},
        {"detect", shot, "--palette", pal, "--roi", "a,b,1280,800"},
        {"detect", shot, "--palette", pal, "--roi", "0,0,1280,800,5"},
        {"detect", shot, "--palette", pal, "--roi", "0,0,10,800"},
        {"detect", shot, "--palette", pal, "--roi", "0,0,1280,801", "--json", out_json},
        {"detect", shot, "--palette", pal, "--roi", "0,0,1280,800", "--roi", "0,0,1280,800"},
        {"detect", shot, "--palette", pal, "--overlay", "-"},
        {"detect", shot, "--palette", pal, "--preview", out_png},
        {"detect", shot, "--palette", pal, "--threshold", "-2"},
        {"detect", shot, shot, "--palette", pal},
        {"convert", shot, "--palette", pal, "--overlay", out_png},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(has_chinese(r.err)) << r.err;
        EXPECT_NE(r.err.find("“morvane-cli --help”"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Both names appear in refused commands, so their absence shows that no output was started
    // before the arguments were checked.
    EXPECT_FALSE(fs::exists(dir() / "bad-detect.json"));
    EXPECT_FALSE(fs::exists(dir() / "bad-detect.png"));
}

TEST_F(Detect, UnreadableInputsExitWithThree) {
    write_file(dir() / "not-a-png.png", "just text");
    // Refused by the decoder's allocation limit, as a picture of that size would be.
    write_file(dir() / "bomb.png", png_header_only(30000, 30000));
    BgrImage tiny(10, 40);
    save_png(dir() / "tiny.png", tiny);
    struct Case {
        const char* what;
        fs::path capture;
        fs::path palette;
        std::string named;
        // Words that tell one cause from another, since these failures share the same exit status.
        std::string says;
    };
    const Case cases[] = {
        {"missing capture", dir() / "absent.png", PALETTE_PATH, "absent.png", "文件不存在"},
        {"undecodable capture", dir() / "not-a-png.png", PALETTE_PATH, "not-a-png.png", "截图"},
        {"decompression bomb", dir() / "bomb.png", PALETTE_PATH, "bomb.png", "超出内存上限"},
        {"capture too small for a game area", dir() / "tiny.png", PALETTE_PATH, "tiny.png", "太小"},
        {"missing palette", screen(), dir() / "absent.json", "absent.json", "色板"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r = run_cli({"detect", q(c.capture), "--palette", q(c.palette)});
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Detect, UnwritableOutputExitsWithFourAndWritesTheRest) {
    const fs::path missing = dir() / "no-such-folder";
    const fs::path good_json = dir() / "detect-anyway.json";
    const fs::path good_png = dir() / "detect-anyway.png";
    struct Case {
        const char* what;
        QStringList args;
        fs::path still_written;
    };
    // As in the conversion test, the two outputs fail in turn, and the other one must still be
    // written.
    const Case cases[] = {
        {"json", {"--json", q(missing / "d.json"), "--overlay", q(good_png)}, good_png},
        {"overlay", {"--overlay", q(missing / "o.png"), "--json", q(good_json)}, good_json},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(c.still_written);
        const CliRun r = detect(screen(), c.args);
        EXPECT_EQ(r.status, 4);
        EXPECT_NE(r.err.find("no-such-folder"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("当前可见色块"), std::string::npos) << r.out;
        EXPECT_TRUE(fs::exists(c.still_written));
    }
}

// The swatch threshold defaults to the settings beside the executable.
TEST_F(Detect, ThresholdDefaultsToTheSettings) {
    TempDir home;
    const fs::path exe = home.path() / "morvane-cli";
    ASSERT_TRUE(QFile::copy(MORVANE_CLI_PATH, q(exe)));
    ASSERT_TRUE(QFile::copy(q(PALETTE_PATH), q(home.path() / "known_palette.json")));

    // Four swatches a little off their palette colours, in no panel.
    BgrImage img(400, 300);
    std::fill(img.data.begin(), img.data.end(), std::uint8_t(200));
    double least = 100, worst = 0;
    for (int i = 0; i < 4; ++i) {
        // Takes the palette entries 9, 13, 17 and 21, four different colours.
        const Rgb& c = palette().rgb[std::size_t(9 + i * 4)];
        // Lowering green by 4 gives a small, real difference. The entries chosen must have a green
        // of at least 4, or the cast to a byte below would wrap round.
        const int shown[3] = {int(c.r), int(c.g) - 4, int(c.b)};
        for (int y = 40; y < 80; ++y) {
            // Squares of 40 pixels at a spacing of 90; the last covers x 290 to 329 and still fits
            // the image width of 400.
            for (int x = 20 + i * 90; x < 60 + i * 90; ++x) {
                std::uint8_t* p = img.pixel(x, y);
                // Pixels are stored blue, green, red, the reverse of the order in shown.
                p[0] = std::uint8_t(shown[2]);
                p[1] = std::uint8_t(shown[1]);
                p[2] = std::uint8_t(shown[0]);
            }
        }
        const double d = delta_e_2000(
            rgb_to_lab(Rgb{double(shown[0]), double(shown[1]), double(shown[2])}), rgb_to_lab(c));
        least = std::min(least, d);
        worst = std::max(worst, d);
    }
    // These bounds make the cases below meaningful: with the smallest distance above 0.5, half of
    // it rejects all four swatches even after rounding to six decimals, and the upper bound keeps
    // the shift slight.
    ASSERT_GT(least, 0.5);
    ASSERT_LT(worst, 10.0);
    const fs::path shot = home.path() / "off.png";
    save_png(shot, img);

    struct Case {
        const char* config;  // nullptr: no settings file
        QStringList extra;
        std::size_t visible;
    };
    const std::string strict = "{\"swatch_threshold\": " + std::to_string(least / 2) + "}";
    // The built-in default accepts the four swatches, the strict settings file rejects them, and
    // --threshold wins over that file. The added 0.01 covers the rounding of the number to six
    // digits.
    const Case cases[] = {
        {nullptr, {}, 4},
        {strict.c_str(), {}, 0},
        {strict.c_str(), {"--threshold", QString::number(worst + 0.01)}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config ? c.config : "no config.json");
        if (c.config) {
            write_file(home.path() / "config.json", c.config);
        } else {
            fs::remove(home.path() / "config.json");
        }
        const CliRun r = run_cli(QStringList{"detect", q(shot), "--json", "-"} + c.extra, q(exe));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(json::parse(r.out).at("visible").size(), c.visible);
    }
}

}  // namespace
