/*
 * Finds colour swatches, dark panels and a bright canvas in B, G, R images with OpenCV, and
 * converts between BgrImage and cv::Mat. The exact-colour and labelled searches turn the image
 * into horizontal runs, group them by colour or label, cut each group into independent pieces,
 * label those in small masks and put every component through one SwatchFilter. The smooth search
 * instead unites neighbouring pixels of similar colour, then applies the same filter. Panels and
 * canvas come from a grey mask closed over small gaps. Run lists must stay in raster order
 * throughout, because the cutting and the order of results depend on it.
 */
#include "utils/opencv_helper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <utility>

namespace {

// Share of min_side² that a colour must cover to be worth labelling. It stays below MIN_SOLIDITY
// on purpose of the arithmetic: a box of at least min_side each way that is 0.8 full holds more
// than 0.7 × min_side² pixels, so dropping rarer colours loses no swatch.
constexpr double MIN_AREA_FACTOR = 0.7;
// Width over height, both ends inclusive: a 30 × 40 box gives 0.75 and passes, a 20 × 40 one gives
// 0.5 and does not.
constexpr double MIN_ASPECT = 0.75;
constexpr double MAX_ASPECT = 1.33;
// Least share of the bounding box the component must fill, which turns away outlines, letters and
// rings: 300 pixels in a 20 × 20 box are 0.75 and fail, 330 are 0.825 and pass.
constexpr double MIN_SOLIDITY = 0.8;

// Closing with a 9 × 9 square fills gaps up to 8 pixels wide, so thin light details on a panel do
// not break it into several components.
constexpr int PANEL_CLOSE_KERNEL = 9;
constexpr int PANEL_MIN_W = 60;
constexpr int PANEL_MIN_H = 80;

constexpr int CANVAS_CLOSE_KERNEL = 15;
constexpr double CANVAS_MIN_ASPECT = 0.6;
constexpr double CANVAS_MAX_ASPECT = 1.6;
// Measured on the bounding rectangle against the whole image: in a 1000 × 800 image a canvas needs
// 40000 pixels.
constexpr double CANVAS_MIN_AREA_RATIO = 0.05;

// The pixel code below steps three bytes at a time through raw rows, so another format would be
// misread. An empty matrix passes whatever its type; the searches check for that themselves and
// return no result.
void require_bgr(const cv::Mat& bgr) {
    if (!bgr.empty() && bgr.type() != CV_8UC3) {
        throw std::invalid_argument("expected an 8-bit, 3-channel B, G, R image");
    }
}

// 0xRRGGBB of a B, G, R pixel.
inline std::uint32_t pack(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
}

// The inverse of pack: the low byte is blue, so the scalar comes out in the channel order of the
// image.
cv::Scalar bgr_scalar(std::uint32_t key) {
    return cv::Scalar(key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF);
}

// A horizontal run of one colour: row y, columns x0 to x1 inclusive.
struct Run {
    int y, x0, x1;
};

// Calls f(key, y, x0, x1) for every maximal run of one colour, in raster order. Screens are
// mostly flat areas, so working run by run is much cheaper than pixel by pixel.
template <class F>
void for_each_run(const cv::Mat& bgr, F&& f) {
    constexpr int STRIDE = 8;  // pixels compared at once
    std::uint8_t pattern[STRIDE * 3];
    for (int y = 0; y < bgr.rows; ++y) {
        const std::uint8_t* row = bgr.ptr<std::uint8_t>(y);
        int x = 0;
        while (x < bgr.cols) {
            const std::uint8_t* first = row + std::size_t(x) * 3;
            const auto same = [&](int at) {
                return std::memcmp(row + std::size_t(at) * 3, first, 3) == 0;
            };
            // Pixel by pixel first: busy pictures are mostly short runs.
            int end = x + 1;
            // Stops after STRIDE pixels, so that the block comparison below starts only for runs
            // already known to be that long.
            while (end < bgr.cols && end - x < STRIDE && same(end)) {
                ++end;
            }
            if (end - x == STRIDE) {
                for (int k = 0; k < STRIDE; ++k) {
                    std::memcpy(pattern + k * 3, first, 3);
                }
                // The first condition keeps memcmp inside the row. A run of 20 pixels filling its
                // row reaches 8 pixel by pixel, 16 by one block, and the last 4 in the loop after
                // this one.
                while (end + STRIDE <= bgr.cols &&
                       std::memcmp(row + std::size_t(end) * 3, pattern, sizeof pattern) == 0) {
                    end += STRIDE;
                }
                while (end < bgr.cols && same(end)) {
                    ++end;
                }
            }
            // `end` is one past the run, whereas callbacks receive an inclusive last column. Runs
            // never continue over a row's end, so an area of colour gives at least one run per
            // row.
            f(pack(first), y, x, end - 1);
            x = end;
        }
    }
}

// One colour, as packed by pack, and the number of its pixels.
struct ColorStat {
    std::uint32_t key = 0;
    std::int64_t count = 0;
};

// Pixel count of every distinct colour, in an open-addressing table.
class ColorCensus {
  public:
    // The counting is done wholly in the constructor. Consecutive runs of the same colour, such as
    // a flat area continuing from row to row, skip the hash lookup through last_key_, which starts
    // as EMPTY so that the first run always looks up its index.
    explicit ColorCensus(const cv::Mat& bgr) {
        slots_.assign(std::size_t(1) << bits_, EMPTY);
        for_each_run(bgr, [this](std::uint32_t key, int, int x0, int x1) {
            if (key != last_key_) {
                last_idx_ = find_or_insert(key);
                last_key_ = key;
            }
            stats_[last_idx_].count += x1 - x0 + 1;
        });
    }

    // Handed out for changing in place. Erasing or reordering entries makes the indices in slots_
    // stale, so no colour may be looked up after that.
    std::vector<ColorStat>& stats() { return stats_; }

  private:
    static constexpr std::uint32_t EMPTY = 0xFFFFFFFFu;  // no colour packs to this

    // Multiplicative hashing: the product wraps at 32 bits and its top bits_ bits choose the slot,
    // so the result is always below the table size, a power of two.
    std::size_t slot_of(std::uint32_t key) const {
        return std::size_t((key * 2654435761u) >> (32 - bits_));
    }

    // Returns the colour's index in stats_, adding it with a count of 0 if it is new. Linear
    // probing ends because the table is kept at most half full, so an empty slot is always met.
    std::uint32_t find_or_insert(std::uint32_t key) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = slot_of(key);; i = (i + 1) & mask) {
            const std::uint32_t idx = slots_[i];
            if (idx == EMPTY) {
                break;
            }
            if (stats_[idx].key == key) {
                return idx;
            }
        }
        const auto idx = static_cast<std::uint32_t>(stats_.size());
        stats_.push_back(ColorStat{key, 0});
        // With 1024 slots the 513th colour triggers doubling to 2048. Every index is then placed
        // again, the new one included, since a slot depends on bits_; the indices themselves do
        // not change, so last_idx_ stays valid.
        if (stats_.size() * 2 > slots_.size()) {
            ++bits_;
            slots_.assign(std::size_t(1) << bits_, EMPTY);
            for (std::uint32_t i = 0; i < stats_.size(); ++i) {
                place(i);
            }
        } else {
            place(idx);
        }
        return idx;
    }

    // Needs a colour that is not in the table yet: it looks only for a free slot and does not
    // compare keys.
    void place(std::uint32_t idx) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = slot_of(stats_[idx].key);
        while (slots_[i] != EMPTY) {
            i = (i + 1) & mask;
        }
        slots_[i] = idx;
    }

    int bits_ = 10;
    // Indices into stats_, or EMPTY.
    std::vector<std::uint32_t> slots_;
    std::vector<ColorStat> stats_;
    std::uint32_t last_key_ = EMPTY;
    std::uint32_t last_idx_ = 0;
};

// The colours worth labelling: by decreasing count, equal counts by ascending value, at most
// `top_colors`, none below `min_area` pixels.
std::vector<ColorStat> frequent_colors(const cv::Mat& bgr, std::int64_t min_area, int top_colors) {
    ColorCensus census(bgr);
    std::vector<ColorStat>& all = census.stats();
    // Rare colours go before sorting, which leaves far fewer entries on a photograph or gradient.
    // The census's table no longer matches its list from here on, but is not consulted again.
    std::erase_if(all, [&](const ColorStat& s) { return s.count < min_area; });
    const auto by_frequency = [](const ColorStat& a, const ColorStat& b) {
        return a.count != b.count ? a.count > b.count : a.key < b.key;
    };
    // A negative top_colors counts as 0 and gives an empty list; partial_sort then orders just the
    // part that is kept.
    const std::size_t keep = std::min(all.size(), std::size_t(std::max(top_colors, 0)));
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(keep), all.end(),
                      by_frequency);
    all.resize(keep);
    // `all` is a reference into the census, so a plain return would copy the vector; the census
    // ends here and can give it up.
    return std::move(all);
}

// The runs of each of `colors`, in raster order, from a second walk over the image.
std::vector<std::vector<Run>> runs_of(const cv::Mat& bgr, const std::vector<ColorStat>& colors) {
    // Sorted by key for binary search, while the second member keeps the frequency order: out[i]
    // belongs to colors[i].
    std::vector<std::pair<std::uint32_t, int>> rank;  // key -> position in `colors`
    for (std::size_t i = 0; i < colors.size(); ++i) {
        rank.emplace_back(colors[i].key, static_cast<int>(i));
    }
    std::sort(rank.begin(), rank.end());
    std::vector<std::vector<Run>> out(colors.size());
    std::uint32_t last_key = 0xFFFFFFFFu;
    int last_rank = -1;
    for_each_run(bgr, [&](std::uint32_t key, int y, int x0, int x1) {
        if (key != last_key) {
            last_key = key;
            const auto it =
                std::lower_bound(rank.begin(), rank.end(), std::pair<std::uint32_t, int>(key, -1));
            last_rank = it != rank.end() && it->first == key ? it->second : -1;
        }
        // Runs of colours that were not chosen are dropped; last_rank remembers that answer too,
        // so repeated runs of such a colour cost no search.
        if (last_rank >= 0) {
            out[std::size_t(last_rank)].push_back(Run{y, x0, x1});
        }
    });
    return out;
}

// One 8-connected component: bounding box (inclusive), pixel count and coordinate sums.
struct Component {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::int64_t area = 0;
    std::uint64_t sum_x = 0, sum_y = 0;

    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
    // Both centroids divide by the area and so need a component with at least one pixel; the
    // background entry left empty by label_components must not be asked.
    double centroid_x() const { return double(sum_x) / double(area); }
    double centroid_y() const { return double(sum_y) / double(area); }
};

// The first column from x on whose label differs from `label`, or `cols`.
inline int label_run_end(const int* row, int x, int cols, int label) {
    constexpr int STRIDE = 8;
    while (x + STRIDE <= cols) {
        int diff = 0;
        for (int k = 0; k < STRIDE; ++k) {
            // XOR is zero only for equal labels, so `diff` stays zero only if all eight match. On
            // a mismatch the loop below finds the exact column.
            diff |= row[x + k] ^ label;
        }
        if (diff != 0) {
            break;
        }
        x += STRIDE;
    }
    while (x < cols && row[x] == label) {
        ++x;
    }
    return x;
}

// Labels the mask's 8-connected components with OpenCV's default algorithm and returns their
// statistics, indexed by label (0, the background, left empty). These are the numbers
// connectedComponentsWithStats gives, but gathered run by run from the label image: its own
// statistics pass visits every pixel, background included, and costs several times the
// labelling on a large mask.
int label_components(const cv::Mat& mask, cv::Mat& labels, std::vector<Component>& out) {
    const int n = cv::connectedComponents(mask, labels, 8, CV_32S);
    // connectedComponents counts the background as label 0, so real components are 1 to n - 1.
    // Assigning also clears the statistics of an earlier call, since the vector is reused.
    out.assign(std::size_t(std::max(n, 1)), Component{});
    for (int y = 0; y < labels.rows; ++y) {
        const int* row = labels.ptr<int>(y);
        int x = 0;
        while (x < labels.cols) {
            const int label = row[x];
            const int end = label_run_end(row, x + 1, labels.cols, label);
            if (label != 0) {
                Component& c = out[std::size_t(label)];
                const std::int64_t len = end - x;
                // An area of 0 marks the first run met. Rows are walked downwards, so this run
                // also fixes the top row, and the bottom is simply the latest row seen.
                if (c.area == 0) {
                    c.x0 = x;
                    c.y0 = y;
                    c.x1 = end - 1;
                } else {
                    c.x0 = std::min(c.x0, x);
                    c.x1 = std::max(c.x1, end - 1);
                }
                c.y1 = y;
                c.area += len;
                // Sum of the columns x to end - 1 as an arithmetic series: for columns 3 to 6 it
                // is (3 + 6) × 4 / 2 = 18. The product is always even, as an odd length makes the
                // two ends add up to an even number, so the division is exact.
                c.sum_x += std::uint64_t((std::int64_t(x) + end - 1) * len / 2);
                c.sum_y += std::uint64_t(std::int64_t(y) * len);
            }
            x = end;
        }
    }
    return n;
}

// Mean colour of the square of side 2r + 1 around (cx, cy), cut at the image's edges and divided
// by the pixels really covered: with r = 2 that is 25 pixels inside, 15 when cx is 0. The centre
// must lie in the image, or the window would be empty. The result is in R, G, B order, truncated
// to whole numbers.
std::array<int, 3> patch_mean(const cv::Mat& bgr, int cx, int cy, int r) {
    const int y0 = std::max(cy - r, 0), y1 = std::min(cy + r, bgr.rows - 1);
    const int x0 = std::max(cx - r, 0), x1 = std::min(cx + r, bgr.cols - 1);
    std::int64_t sum[3] = {0, 0, 0};
    for (int y = y0; y <= y1; ++y) {
        const std::uint8_t* p = bgr.ptr<std::uint8_t>(y) + std::size_t(x0) * 3;
        for (int x = x0; x <= x1; ++x, p += 3) {
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
        }
    }
    const double n = double(y1 - y0 + 1) * double(x1 - x0 + 1);
    return {static_cast<int>(double(sum[2]) / n), static_cast<int>(double(sum[1]) / n),
            static_cast<int>(double(sum[0]) / n)};
}

// The swatch tests on one component, whose coordinates start at `origin` in the image.
class SwatchFilter {
  public:
    SwatchFilter(const cv::Mat& bgr, int min_side, int max_side)
        : bgr_(bgr),
          min_side_(min_side),
          max_side_(max_side),
          min_area_(static_cast<std::int64_t>(
              std::floor(double(min_side) * min_side * MIN_AREA_FACTOR))) {}

    std::int64_t min_area() const { return min_area_; }

    // Returns the box in image coordinates, or nothing at the first test that fails. Its centre is
    // the centroid of the pixels, not the middle of the bounding box, so a lopsided shape is
    // sampled where its mass lies.
    std::optional<SwatchBox> test(int w, int h, std::int64_t area, double centroid_x,
                                  double centroid_y, cv::Point origin) const {
        if (w < min_side_ || w > max_side_ || h < min_side_ || h > max_side_) {
            return std::nullopt;
        }
        const double aspect = double(w) / std::max(h, 1);
        if (aspect < MIN_ASPECT || aspect > MAX_ASPECT) {
            return std::nullopt;
        }
        if (area < min_area_ || double(area) / (double(w) * h) < MIN_SOLIDITY) {
            return std::nullopt;
        }
        // The centroid is a sum of whole coordinates over the area, so truncating it in a
        // crop and then shifting gives the same integer as truncating it in the image.
        SwatchBox box;
        box.cx = static_cast<int>(centroid_x) + origin.x;
        box.cy = static_cast<int>(centroid_y) + origin.y;
        box.w = w;
        box.h = h;
        // The patch stays well inside the swatch, away from its border: a 30 × 36 swatch gives
        // radius 5 and an 11 × 11 patch. Small ones keep radius 2.
        box.rgb = patch_mean(bgr_, box.cx, box.cy, std::max(2, std::min(w, h) / 6));
        return box;
    }

  private:
    const cv::Mat& bgr_;
    int min_side_;
    int max_side_;
    std::int64_t min_area_;
};

// Finds one colour's swatches from its runs without labelling the whole image.
//
// OpenCV's default 8-connected labelling (Spaghetti) scans 2 x 2 blocks in raster order and
// numbers each component by the first block it meets. The runs are cut into groups that no
// component crosses, wherever an aligned pair of rows or of columns holds none of the
// colour, recursively. Each group is labelled on its own, in a mask that starts on even
// coordinates so that its block grid is the image's and its label order the image's too.
// Across groups, components are ordered by the block row they start on: two groups that
// share a block row were parted by a cut between columns and the left one was labelled
// first, so a stable sort on the block row alone gives the order labelling the whole image
// gives.
class ColorSwatches {
  public:
    explicit ColorSwatches(const SwatchFilter& filter) : filter_(filter) {}

    // Takes the runs of one colour or label in raster order, at least one of them, and appends the
    // passing boxes to `out`. found_, the mask and the component list are reused between calls, so
    // an instance serves one call at a time.
    void find(std::vector<Run> runs, std::vector<SwatchBox>& out) {
        found_.clear();
        split(std::move(runs), /*by_rows=*/true, /*other_axis_failed=*/false);
        std::stable_sort(found_.begin(), found_.end(),
                         [](const Found& a, const Found& b) { return a.block_row < b.block_row; });
        for (const Found& f : found_) {
            out.push_back(f.box);
        }
    }

  private:
    struct Found {
        int block_row;  // of its first block
        SwatchBox box;
    };

    // Cuts along one axis, then along the other, until neither gives more than one group. A cut on
    // one axis can open gaps on the other, so each piece of a successful cut starts again with the
    // flag cleared. other_axis_failed ends the recursion: without it an undividable group would
    // alternate between the axes for ever.
    void split(std::vector<Run> runs, bool by_rows, bool other_axis_failed) {
        std::vector<std::vector<Run>> groups = by_rows ? row_groups(runs) : column_groups(runs);
        if (groups.size() == 1) {
            if (other_axis_failed) {
                label(groups.front());
            } else {
                split(std::move(groups.front()), !by_rows, true);
            }
            return;
        }
        for (auto& g : groups) {
            split(std::move(g), !by_rows, false);
        }
    }

    // Runs arrive in raster order, so a group of block rows is a stretch of the list.
    static std::vector<std::vector<Run>> row_groups(std::vector<Run>& runs) {
        std::vector<std::vector<Run>> groups;
        int last_block_row = -2;
        std::size_t start = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const int block_row = runs[i].y / 2;
            // A whole block row must be empty between two groups: block rows 3 and 5 are parted, 3
            // and 4 are not, since pixels on rows 7 and 8 can touch. The test i > start prevents
            // an empty group before the first run.
            if (block_row > last_block_row + 1 && i > start) {
                groups.emplace_back(runs.begin() + std::ptrdiff_t(start),
                                    runs.begin() + std::ptrdiff_t(i));
                start = i;
            }
            last_block_row = block_row;
        }
        // No cut was found, so the whole list is moved on instead of copied; otherwise the stretch
        // after the last cut is still to be added.
        if (groups.empty()) {
            groups.push_back(std::move(runs));
        } else {
            groups.emplace_back(runs.begin() + std::ptrdiff_t(start), runs.end());
        }
        return groups;
    }

    // Projects the runs onto block columns and cuts at empty ones. The list must not be empty, as
    // its first run starts the range.
    static std::vector<std::vector<Run>> column_groups(std::vector<Run>& runs) {
        int lo = runs.front().x0 / 2, hi = runs.front().x1 / 2;
        for (const Run& r : runs) {
            lo = std::min(lo, r.x0 / 2);
            hi = std::max(hi, r.x1 / 2);
        }
        // Occupied block columns, then a group number for each.
        std::vector<int> cover(std::size_t(hi - lo + 2), 0);
        for (const Run& r : runs) {
            ++cover[std::size_t(r.x0 / 2 - lo)];
            --cover[std::size_t(r.x1 / 2 - lo + 1)];
        }
        std::vector<int> group_of(std::size_t(hi - lo + 1), -1);
        int groups_n = 0, depth = 0;
        bool open = false;
        for (int c = 0; c <= hi - lo; ++c) {
            depth += cover[std::size_t(c)];
            if (depth > 0) {
                if (!open) {
                    ++groups_n;
                    open = true;
                }
                group_of[std::size_t(c)] = groups_n - 1;
            } else {
                open = false;
            }
        }
        std::vector<std::vector<Run>> groups(static_cast<std::size_t>(groups_n));
        if (groups_n == 1) {
            groups.front() = std::move(runs);
            return groups;
        }
        for (const Run& r : runs) {
            // A run covers its block columns without a gap, so the group of its first column is
            // that of the whole run. Appending in list order keeps each group in raster order,
            // which row_groups and label rely on.
            groups[std::size_t(group_of[std::size_t(r.x0 / 2 - lo)])].push_back(r);
        }
        return groups;
    }

    // Draws one undividable group into a mask of its own size and tests its components. Raster
    // order lets the first and last runs give the top and bottom rows, while the columns need a
    // full search.
    void label(const std::vector<Run>& runs) {
        int x0 = runs.front().x0, x1 = runs.front().x1;
        for (const Run& r : runs) {
            x0 = std::min(x0, r.x0);
            x1 = std::max(x1, r.x1);
        }
        // Rounds down to an even column, and the next line does the same for the row: a group
        // starting at (5, 7) gets a mask from (4, 6).
        x0 &= ~1;
        const int y0 = runs.front().y & ~1, y1 = runs.back().y;
        mask_.create(y1 - y0 + 1, x1 - x0 + 1, CV_8U);
        // create keeps the old buffer, with its old pixels, when the size and type have not
        // changed, so the mask must be cleared each time.
        mask_.setTo(0);
        for (const Run& r : runs) {
            std::memset(mask_.ptr<std::uint8_t>(r.y - y0) + (r.x0 - x0), 255,
                        std::size_t(r.x1 - r.x0 + 1));
        }
        const int n = label_components(mask_, labels_, components_);
        for (int label = 1; label < n; ++label) {
            const Component& c = components_[std::size_t(label)];
            if (auto box = filter_.test(c.width(), c.height(), c.area, c.centroid_x(),
                                        c.centroid_y(), cv::Point(x0, y0))) {
                // Adding y0 turns the row back into an image row, so that block rows of different
                // groups can be compared in the final sort.
                found_.push_back(Found{(c.y0 + y0) / 2, *box});
            }
        }
    }

    const SwatchFilter& filter_;
    std::vector<Found> found_;
    cv::Mat mask_, labels_;
    std::vector<Component> components_;
};

// Colour -> label, asking the labeller once per distinct colour: an open-addressing table as
// the census's, as a screen of a few thousand colours is walked pixel by pixel.
class LabelCache {
  public:
    // Keeps a reference to the labeller, which must live as long as the cache.
    explicit LabelCache(const ColorLabeller& label_of) : label_of_(label_of) {
        keys_.assign(std::size_t(1) << bits_, EMPTY);
        labels_.assign(keys_.size(), -1);
    }

    int operator()(std::uint32_t key) {
        const std::size_t mask = keys_.size() - 1;
        std::size_t i = slot_of(key);
        for (; keys_[i] != EMPTY; i = (i + 1) & mask) {
            if (keys_[i] == key) {
                return labels_[i];
            }
        }
        // All negative answers become -1, no label. The slot is filled only after the labeller has
        // returned, so one that throws leaves the table as it was.
        const int label = std::max(label_of_(key), -1);
        keys_[i] = key;
        labels_[i] = label;
        // At most half the slots are in use: the 2049th colour doubles the 4096 slots. `i` is
        // meaningless after growing, which is why the local label is returned.
        if (++used_ * 2 > keys_.size()) {
            grow();
        }
        return label;
    }

  private:
    static constexpr std::uint32_t EMPTY = 0xFFFFFFFFu;  // no colour packs to this

    std::size_t slot_of(std::uint32_t key) const {
        return std::size_t((key * 2654435761u) >> (32 - bits_));
    }

    // Each colour's slot depends on bits_, so all entries are placed anew; the stored labels are
    // carried over without asking the labeller again.
    void grow() {
        std::vector<std::uint32_t> keys = std::move(keys_);
        std::vector<int> labels = std::move(labels_);
        ++bits_;
        keys_.assign(std::size_t(1) << bits_, EMPTY);
        labels_.assign(keys_.size(), -1);
        const std::size_t mask = keys_.size() - 1;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (keys[k] != EMPTY) {
                std::size_t i = slot_of(keys[k]);
                while (keys_[i] != EMPTY) {
                    i = (i + 1) & mask;
                }
                keys_[i] = keys[k];
                labels_[i] = labels[k];
            }
        }
    }

    const ColorLabeller& label_of_;
    int bits_ = 12;
    std::size_t used_ = 0;
    std::vector<std::uint32_t> keys_;
    std::vector<int> labels_;
};

// Disjoint sets of pixel indices, for regions grown by a colour tolerance.
class PixelSets {
  public:
    // Every pixel starts as its own set. Indices are ints, so the number of pixels must fit in
    // one.
    explicit PixelSets(std::size_t n) : parent_(n) {
        for (std::size_t i = 0; i < n; ++i) {
            parent_[i] = static_cast<int>(i);
        }
    }

    // Follows parents to the root and shortens the path on the way by pointing each visited pixel
    // at its grandparent: in the chain 5 → 3 → 1, looking up 5 links it straight to 1.
    int find(int i) {
        while (parent_[std::size_t(i)] != i) {
            const int up = parent_[std::size_t(parent_[std::size_t(i)])];
            parent_[std::size_t(i)] = up;
            i = up;
        }
        return i;
    }

    // The smaller index becomes the root, so a root is its set's first pixel in raster order.
    void unite(int a, int b) {
        a = find(a);
        b = find(b);
        if (a != b) {
            parent_[std::size_t(std::max(a, b))] = std::min(a, b);
        }
    }

  private:
    std::vector<int> parent_;
};

// Each channel must differ by at most `step`; 0 demands equal colours. Only neighbours are
// compared, so a region can drift: with step 2, the greys 100, 102 and 104 join although the ends
// differ by 4.
inline bool within_step(const std::uint8_t* p, const std::uint8_t* q, int step) {
    return std::abs(int(p[0]) - int(q[0])) <= step && std::abs(int(p[1]) - int(q[1])) <= step &&
           std::abs(int(p[2]) - int(q[2])) <= step;
}

cv::Mat grey_of(const cv::Mat& bgr) {
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// Dilation followed by erosion: gaps narrower than the kernel are filled while larger shapes keep
// their outer size.
cv::Mat closed(const cv::Mat& mask, int kernel) {
    cv::Mat out;
    cv::morphologyEx(mask, out, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kernel, kernel)));
    return out;
}

}  // namespace

// A view of the image's own pixels, not a copy: the image must outlive the matrix and its buffer
// must not be reallocated meanwhile. Writes through the matrix change the image.
cv::Mat as_mat(BgrImage& image) {
    if (image.empty()) {
        return cv::Mat();
    }
    return cv::Mat(image.height, image.width, CV_8UC3, image.data.data());
}

cv::Mat as_mat(const BgrImage& image) {
    // cv::Mat has no read-only form, so the const is cast away; callers must only read through the
    // result.
    return as_mat(const_cast<BgrImage&>(image));
}

BgrImage to_bgr_image(const cv::Mat& bgr) {
    require_bgr(bgr);
    BgrImage out(bgr.cols, bgr.rows);
    // Copied row by row because a matrix may have padding between rows, as a crop of a larger one
    // does, while the target is addressed by its own layout.
    for (int y = 0; y < bgr.rows; ++y) {
        std::memcpy(out.pixel(0, y), bgr.ptr<std::uint8_t>(y), std::size_t(bgr.cols) * 3);
    }
    return out;
}

// Results come colour by colour, the most frequent first, and within a colour in labelling order.
// The image is walked twice, once to count and once to collect runs, so that runs are stored for
// the chosen colours only.
std::vector<SwatchBox> find_swatch_boxes(const cv::Mat& bgr, int min_side, int max_side,
                                         int top_colors) {
    require_bgr(bgr);
    std::vector<SwatchBox> out;
    if (bgr.empty()) {
        return out;
    }
    const SwatchFilter filter(bgr, min_side, max_side);
    const std::vector<ColorStat> colors = frequent_colors(bgr, filter.min_area(), top_colors);
    std::vector<std::vector<Run>> runs = runs_of(bgr, colors);
    ColorSwatches swatches(filter);
    for (auto& color_runs : runs) {
        swatches.find(std::move(color_runs), out);
    }
    return out;
}

std::vector<SwatchBox> find_swatch_boxes(const BgrImage& bgr, int min_side, int max_side,
                                         int top_colors) {
    return find_swatch_boxes(as_mat(bgr), min_side, max_side, top_colors);
}

// Like find_swatch_boxes, but pixels are grouped by the label their colour gets, so several shades
// can form one swatch. Negative labels are left out. Labels index the vectors directly and should
// be small: a label of 1000 allocates 1001 entries.
std::vector<SwatchBox> find_labelled_swatch_boxes(const cv::Mat& bgr, const ColorLabeller& label_of,
                                                  int min_side, int max_side) {
    require_bgr(bgr);
    std::vector<SwatchBox> out;
    if (bgr.empty()) {
        return out;
    }
    const SwatchFilter filter(bgr, min_side, max_side);
    LabelCache cache(label_of);
    // Neighbouring runs of one label join into one, as a shading or texture makes one run of
    // every pixel or few.
    std::vector<std::vector<Run>> runs;
    std::vector<std::int64_t> counts;
    int open_label = -1;
    Run open{0, 0, 0};
    const auto close_open = [&] {
        if (open_label >= 0) {
            runs[std::size_t(open_label)].push_back(open);
            open_label = -1;
        }
    };
    for_each_run(bgr, [&](std::uint32_t key, int y, int x0, int x1) {
        const int label = cache(key);
        // Two shades of one label on columns 4-6 and 7-9 become a single run 4-9. Any other label,
        // or none, closes the open run first.
        if (label >= 0 && label == open_label && y == open.y && x0 == open.x1 + 1) {
            open.x1 = x1;
        } else {
            close_open();
            if (label >= 0) {
                if (std::size_t(label) >= runs.size()) {
                    runs.resize(std::size_t(label) + 1);
                    counts.resize(std::size_t(label) + 1, 0);
                }
                open_label = label;
                open = Run{y, x0, x1};
            }
        }
        if (label >= 0) {
            counts[std::size_t(label)] += x1 - x0 + 1;
        }
    });
    // The last run has no successor to close it and would be lost without this call.
    close_open();

    std::vector<int> order;
    for (std::size_t label = 0; label < counts.size(); ++label) {
        // The test for more than 0 matters when min_area is 0: a label number that was skipped has
        // no runs, and ColorSwatches needs at least one.
        if (counts[label] > 0 && counts[label] >= filter.min_area()) {
            order.push_back(static_cast<int>(label));
        }
    }
    // Most frequent label first; the stable sort leaves equal counts in ascending label order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return counts[std::size_t(a)] > counts[std::size_t(b)]; });
    ColorSwatches swatches(filter);
    for (int label : order) {
        swatches.find(std::move(runs[std::size_t(label)]), out);
    }
    return out;
}

// Groups neighbouring pixels whose colours differ by at most max_step per channel, so a shaded or
// noisy swatch stays whole. All pixels are united first and measured in a second pass, as a root
// is final only when no more unions follow.
std::vector<SwatchBox> find_smooth_swatch_boxes(const cv::Mat& bgr, int max_step, int min_side,
                                                int max_side) {
    require_bgr(bgr);
    std::vector<SwatchBox> out;
    if (bgr.empty()) {
        return out;
    }
    const SwatchFilter filter(bgr, min_side, max_side);
    const int w = bgr.cols, h = bgr.rows;
    PixelSets sets(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = bgr.ptr<std::uint8_t>(y);
        const std::uint8_t* up = y > 0 ? bgr.ptr<std::uint8_t>(y - 1) : nullptr;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = row + std::size_t(x) * 3;
            const int at = y * w + x;
            if (x > 0 && within_step(p, p - 3, max_step)) {
                sets.unite(at, at - 1);
            }
            if (up == nullptr) {
                continue;
            }
            // Left and the three neighbours above are enough for 8-connectivity: the other four
            // make the same comparison when their own turn comes.
            for (int dx = -1; dx <= 1; ++dx) {
                if (x + dx >= 0 && x + dx < w &&
                    within_step(p, up + std::size_t(x + dx) * 3, max_step)) {
                    sets.unite(at, at - w + dx);
                }
            }
        }
    }
    // Regions by their root, which is their first pixel: numbered in raster order.
    std::vector<int> region_of_root(std::size_t(w) * std::size_t(h), -1);
    std::vector<Component> regions;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int root = sets.find(y * w + x);
            int& id = region_of_root[std::size_t(root)];
            // The first pixel met of a region is its root and lies on its top row, so y0 is set
            // here for good. The area starts at 0 because the shared code below counts this pixel
            // too.
            if (id < 0) {
                id = static_cast<int>(regions.size());
                regions.push_back(Component{x, y, x, y, 0, 0, 0});
            }
            Component& c = regions[std::size_t(id)];
            c.x0 = std::min(c.x0, x);
            c.x1 = std::max(c.x1, x);
            c.y1 = y;
            ++c.area;
            c.sum_x += std::uint64_t(x);
            c.sum_y += std::uint64_t(y);
        }
    }
    for (const Component& c : regions) {
        if (auto box = filter.test(c.width(), c.height(), c.area, c.centroid_x(), c.centroid_y(),
                                   cv::Point(0, 0))) {
            out.push_back(*box);
        }
    }
    return out;
}

// Uses the same colours and filter as find_swatch_boxes, but labels a full-size mask for every
// colour, with OpenCV's own statistics. Coordinates are already those of the image, so the origin
// is (0, 0).
std::vector<SwatchBox> detail::find_swatch_boxes_whole_mask(const cv::Mat& bgr, int min_side,
                                                            int max_side, int top_colors) {
    require_bgr(bgr);
    std::vector<SwatchBox> out;
    if (bgr.empty()) {
        return out;
    }
    const SwatchFilter filter(bgr, min_side, max_side);
    cv::Mat mask, labels, stats, centroids;
    for (const ColorStat& color : frequent_colors(bgr, filter.min_area(), top_colors)) {
        const cv::Scalar value = bgr_scalar(color.key);
        // inRange includes both bounds, so equal bounds select exactly this colour.
        cv::inRange(bgr, value, value, mask);
        const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
        for (int label = 1; label < n; ++label) {
            const int* st = stats.ptr<int>(label);
            const double* c = centroids.ptr<double>(label);
            if (auto box = filter.test(st[cv::CC_STAT_WIDTH], st[cv::CC_STAT_HEIGHT],
                                       st[cv::CC_STAT_AREA], c[0], c[1], cv::Point(0, 0))) {
                out.push_back(*box);
            }
        }
    }
    return out;
}

// Grey levels dark_lo to dark_hi, both inclusive, count as panel. The result is sorted by falling
// area, with equal areas left in label order.
std::vector<PanelRect> find_dark_panels(const cv::Mat& bgr, double min_area_ratio, int dark_lo,
                                        int dark_hi) {
    require_bgr(bgr);
    std::vector<PanelRect> out;
    if (bgr.empty()) {
        return out;
    }
    cv::Mat mask;
    cv::inRange(grey_of(bgr), cv::Scalar(dark_lo), cv::Scalar(dark_hi), mask);
    cv::Mat labels;
    std::vector<Component> components;
    const int n = label_components(closed(mask, PANEL_CLOSE_KERNEL), labels, components);
    const double min_area = double(bgr.cols) * bgr.rows * min_area_ratio;
    for (int label = 1; label < n; ++label) {
        const Component& c = components[std::size_t(label)];
        // The area is the component's pixel count after closing, so filled gaps count but the
        // empty corners of the bounding box do not.
        const PanelRect p{c.x0, c.y0, c.width(), c.height(), static_cast<int>(c.area)};
        if (p.area >= min_area && p.w >= PANEL_MIN_W && p.h >= PANEL_MIN_H) {
            out.push_back(p);
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const PanelRect& a, const PanelRect& b) { return a.area > b.area; });
    return out;
}

std::vector<PanelRect> find_dark_panels(const BgrImage& bgr, double min_area_ratio, int dark_lo,
                                        int dark_hi) {
    return find_dark_panels(as_mat(bgr), min_area_ratio, dark_lo, dark_hi);
}

// Returns the largest bounding rectangle of a bright region that has a plausible shape and size,
// or nothing. Only grey levels strictly above `thresh` are bright.
std::optional<ImageRect> find_bright_canvas(const cv::Mat& bgr, int thresh) {
    require_bgr(bgr);
    if (bgr.empty()) {
        return std::nullopt;
    }
    cv::Mat mask;
    cv::threshold(grey_of(bgr), mask, thresh, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    // Only outer borders are wanted: dark drawing enclosed by the canvas leaves a hole in the
    // mask, and that must not become a candidate of its own.
    cv::findContours(closed(mask, CANVAS_CLOSE_KERNEL), contours, cv::RETR_EXTERNAL,
                     cv::CHAIN_APPROX_SIMPLE);
    const double min_area = double(bgr.cols) * bgr.rows * CANVAS_MIN_AREA_RATIO;
    std::optional<ImageRect> best;
    std::int64_t best_area = 0;
    for (const auto& contour : contours) {
        const cv::Rect r = cv::boundingRect(contour);
        const std::int64_t area = std::int64_t(r.width) * r.height;
        // Equal areas keep the contour found first. best_area changes only after all tests have
        // passed, so a large region of the wrong shape does not hide a smaller valid one.
        if (area <= best_area) {
            continue;
        }
        const double aspect = double(r.width) / std::max(r.height, 1);
        if (aspect < CANVAS_MIN_ASPECT || aspect > CANVAS_MAX_ASPECT) {
            continue;
        }
        if (double(area) < min_area) {
            continue;
        }
        best = ImageRect{r.x, r.y, r.width, r.height};
        best_area = area;
    }
    return best;
}

std::optional<ImageRect> find_bright_canvas(const BgrImage& bgr, int thresh) {
    return find_bright_canvas(as_mat(bgr), thresh);
}
