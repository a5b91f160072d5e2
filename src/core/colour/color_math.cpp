/*
 * Turns sRGB into CIELAB, scores pairs of Lab colours by CIEDE2000 and searches a palette for the
 * closest one. RGB passes through linear light and XYZ before lab_f shapes it into Lab. Both span
 * forms of delta_e_2000 end in the two-colour one, which nearest_color also calls, so distances
 * agree between them. The search shares lightness_weight with the full formula to skip entries
 * without scoring them.
 */
#include "core/colour/color_math.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

constexpr double M_RGB2XYZ[3][3] = {
    {0.4124564, 0.3575761, 0.1804375},
    {0.2126729, 0.7151522, 0.072175},
    {0.0193339, 0.119192, 0.9503041},
};
constexpr double WHITE_D65[3] = {0.95047, 1.0, 1.08883};
constexpr double EPSILON = 0.008856;
constexpr double KAPPA = 903.3;
constexpr double POW25_7 = 6103515625.0;

constexpr double DEG = std::numbers::pi / 180.0;
const double COS30 = std::cos(30.0 * DEG);
const double SIN30 = std::sin(30.0 * DEG);
const double COS6 = std::cos(6.0 * DEG);
const double SIN6 = std::sin(6.0 * DEG);
const double COS63 = std::cos(63.0 * DEG);
const double SIN63 = std::sin(63.0 * DEG);

double linearise(double c) {
    return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

// The straight branch gives 16/116 at t = 0, so black comes out at L = 116 * 16/116 - 16 = 0.
double lab_f(double t) {
    return t > EPSILON ? std::cbrt(t) : (KAPPA * t + 16.0) / 116.0;
}

double pow7(double x) {
    const double x2 = x * x;
    const double x3 = x2 * x;
    return x3 * x3 * x;
}

// Hue angle in degrees in [0, 360). Adding 360 to a negative angle (rather than taking fmod)
// keeps hues that sit exactly 180 degrees apart on the averaging side of the mean-hue step.
double hue_deg(double b, double a) {
    // atan2 of two zeros depends on their signs and can give 180 degrees; a grey must have hue 0
    // because delta_e_2000 adds the hues when a chroma is zero.
    if (a == 0.0 && b == 0.0) {
        return 0.0;
    }
    double h = std::atan2(b, a) / DEG;
    if (h < 0.0) {
        h += 360.0;
    }
    return h;
}

}  // namespace

Lab rgb_to_lab(const Rgb& rgb) {
    const double lin[3] = {linearise(rgb.r / 255.0), linearise(rgb.g / 255.0),
                           linearise(rgb.b / 255.0)};
    double f[3];
    for (int i = 0; i < 3; ++i) {
        const double v =
            M_RGB2XYZ[i][0] * lin[0] + M_RGB2XYZ[i][1] * lin[1] + M_RGB2XYZ[i][2] * lin[2];
        f[i] = lab_f(v / WHITE_D65[i]);
    }
    return Lab{116.0 * f[1] - 16.0, 500.0 * (f[0] - f[1]), 200.0 * (f[1] - f[2])};
}

std::vector<Lab> rgb_to_lab(std::span<const Rgb> rgb) {
    std::vector<Lab> out;
    out.reserve(rgb.size());
    for (const Rgb& c : rgb) {
        out.push_back(rgb_to_lab(c));
    }
    return out;
}

namespace {

// Never below 1: exactly 1 at l_bar = 50, about 1.75 at 0 or 100. nearest_color must divide by the
// same weight as delta_e_2000, or its skip test is no lower bound.
double lightness_weight(double l_bar) {
    const double l50 = (l_bar - 50.0) * (l_bar - 50.0);
    return 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
}

}  // namespace

double delta_e_2000(const Lab& lab1, const Lab& lab2) {
    const double c1 = std::hypot(lab1.a, lab1.b);
    const double c2 = std::hypot(lab2.a, lab2.b);
    const double c_bar7 = pow7((c1 + c2) / 2.0);
    // Stretches a for dull colours: g is 0.5 at zero chroma, about 0.15 at a mean of 25 and falls
    // towards 0 beyond. POW25_7 keeps the denominator above zero for two greys.
    const double g = 0.5 * (1.0 - std::sqrt(c_bar7 / (c_bar7 + POW25_7)));

    const double a1p = lab1.a * (1.0 + g);
    const double a2p = lab2.a * (1.0 + g);
    const double c1p = std::hypot(a1p, lab1.b);
    const double c2p = std::hypot(a2p, lab2.b);
    const double h1p = hue_deg(lab1.b, a1p);
    const double h2p = hue_deg(lab2.b, a2p);

    const double dLp = lab2.L - lab1.L;
    const double dCp = c2p - c1p;
    const double cprod = c1p * c2p;

    // The signed turn from the first hue to the second, the shorter way round: 350 to 10 gives
    // -340, then 20.
    double dhp = h2p - h1p;
    if (dhp > 180.0) {
        dhp -= 360.0;
    }
    if (dhp < -180.0) {
        dhp += 360.0;
    }
    if (cprod == 0.0) {
        dhp = 0.0;
    }
    // A length in chroma units, not an angle; its sign must survive because r_t multiplies c_term
    // by h_term below.
    const double dHp = 2.0 * std::sqrt(cprod) * std::sin(dhp / 2.0 * DEG);

    const double l_bar = (lab1.L + lab2.L) / 2.0;
    const double c_bar_p = (c1p + c2p) / 2.0;

    double h_bar;
    if (cprod == 0.0) {
        // At least one colour is grey with hue 0, so the sum is the other's hue; halving it would
        // shift the mean.
        h_bar = h1p + h2p;
    } else if (std::abs(h1p - h2p) <= 180.0) {
        h_bar = (h1p + h2p) / 2.0;
    } else if (h1p + h2p < 360.0) {
        // The short arc crosses 0: hues 10 and 300 give (310 + 360) / 2 = 335, while 20 and 350
        // take the next branch to (370 - 360) / 2 = 5.
        h_bar = (h1p + h2p + 360.0) / 2.0;
    } else {
        h_bar = (h1p + h2p - 360.0) / 2.0;
    }

    // The four cosines of T from one sine and cosine by multiple-angle identities.
    const double hc = std::cos(h_bar * DEG);
    const double hs = std::sin(h_bar * DEG);
    const double cos2 = 2.0 * hc * hc - 1.0;
    const double sin2 = 2.0 * hs * hc;
    const double cos3 = hc * (4.0 * hc * hc - 3.0);
    const double sin3 = hs * (3.0 - 4.0 * hs * hs);
    const double cos4 = 2.0 * cos2 * cos2 - 1.0;
    const double sin4 = 2.0 * sin2 * cos2;
    // The bracketed sums are cos(h - 30), cos(3h + 6) and cos(4h - 63) expanded by the addition
    // formulas.
    const double t = 1.0 - 0.17 * (hc * COS30 + hs * SIN30) + 0.24 * cos2 +
                     0.32 * (cos3 * COS6 - sin3 * SIN6) - 0.20 * (cos4 * COS63 + sin4 * SIN63);
    const double hq = (h_bar - 275.0) / 25.0;
    const double d_theta = 30.0 * std::exp(-hq * hq);
    const double c_bar_p7 = pow7(c_bar_p);
    const double r_c = 2.0 * std::sqrt(c_bar_p7 / (c_bar_p7 + POW25_7));
    const double s_l = lightness_weight(l_bar);
    const double s_c = 1.0 + 0.045 * c_bar_p;
    const double s_h = 1.0 + 0.015 * c_bar_p * t;
    // d_theta is at most 30 and r_c at most 2, so r_t stays between about -1.73 and 0. The square
    // root below and the skip in nearest_color both need |r_t| <= 2.
    const double r_t = -std::sin(2.0 * d_theta * DEG) * r_c;

    const double l_term = dLp / s_l;
    const double c_term = dCp / s_c;
    const double h_term = dHp / s_h;
    return std::sqrt(l_term * l_term + c_term * c_term + h_term * h_term + r_t * c_term * h_term);
}

void delta_e_2000(const Lab& lab1, std::span<const Lab> lab2, std::span<double> out) {
    // Checked before the first write, so a throw leaves the buffer untouched.
    if (out.size() != lab2.size()) {
        throw std::invalid_argument("delta_e_2000: output size differs from the colour count");
    }
    for (std::size_t i = 0; i < lab2.size(); ++i) {
        out[i] = delta_e_2000(lab1, lab2[i]);
    }
}

std::vector<double> delta_e_2000(const Lab& lab1, std::span<const Lab> lab2) {
    std::vector<double> out(lab2.size());
    delta_e_2000(lab1, lab2, out);
    return out;
}

NearestColor nearest_color(const Lab& lab, std::span<const Lab> palette) {
    NearestColor best;
    if (palette.empty()) {
        return best;
    }
    // Seed with the nearest colour in plain Lab distance, which is cheap and nearly always
    // close to the CIEDE2000 winner, so the bound below rules out most of the palette.
    std::size_t seed = 0;
    double seed_d2 = INFINITY;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const double dl = palette[i].L - lab.L;
        const double da = palette[i].a - lab.a;
        const double db = palette[i].b - lab.b;
        const double d2 = dl * dl + da * da + db * db;
        if (d2 < seed_d2) {
            seed_d2 = d2;
            seed = i;
        }
    }
    best = {static_cast<int>(seed), delta_e_2000(lab, palette[seed])};

    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (i == seed) {
            continue;
        }
        // The chroma-hue part of the sum, c^2 + h^2 + R_T*c*h with |R_T| <= 2, is at least
        // (|c| - |h|)^2 >= 0, so the lightness term alone bounds the difference from below.
        // A colour whose bound equals the best may still tie it from a lower index.
        const double l_term =
            std::abs(palette[i].L - lab.L) / lightness_weight((lab.L + palette[i].L) / 2.0);
        if (l_term > best.distance) {
            continue;
        }
        const double d = delta_e_2000(lab, palette[i]);
        // The seed was scored out of order: if entry 7 seeds at 3.0, an equal entry 2 replaces it,
        // but an equal entry 9 does not.
        if (d < best.distance || (d == best.distance && static_cast<int>(i) < best.index)) {
            best = {static_cast<int>(i), d};
        }
    }
    return best;
}
