#pragma once

#include <span>
#include <vector>

// An sRGB colour with channels on the 0-255 scale.
struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

// A CIELAB colour under the D65 white point.
struct Lab {
    double L = 0;
    double a = 0;
    double b = 0;
};

// sRGB to CIELAB (D65), colour by colour in the same order.
std::vector<Lab> rgb_to_lab(std::span<const Rgb> rgb);
Lab rgb_to_lab(const Rgb& rgb);

// CIEDE2000 difference (kL = kC = kH = 1) of lab1 against every colour of lab2, in lab2's order.
std::vector<double> delta_e_2000(const Lab& lab1, std::span<const Lab> lab2);
// The same into a caller's buffer of lab2.size() values, for loops that must not allocate.
void delta_e_2000(const Lab& lab1, std::span<const Lab> lab2, std::span<double> out);
double delta_e_2000(const Lab& lab1, const Lab& lab2);

struct NearestColor {
    int index = -1;  // -1 when `palette` is empty
    double distance = 0;
};
// The colour of `palette` nearest to `lab` by CIEDE2000, the lowest index on a tie: exactly
// what delta_e_2000 over the whole palette followed by the first smallest value gives, but
// colours that cannot win are skipped early.
NearestColor nearest_color(const Lab& lab, std::span<const Lab> palette);
