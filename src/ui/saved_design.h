#pragma once

#include <QImage>
#include <QString>
#include <stdexcept>
#include <vector>

#include "core/colour/color_matcher.h"
#include "core/colour/color_math.h"

// A design that cannot be written; what() says why, in Chinese.
class DesignSaveError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The cells of `match` as a size x size picture of their exact palette colours, one pixel
// per cell, without alpha: importing it gives the same cells again.
QImage design_image(const MatchResult& match, const std::vector<Rgb>& palette_rgb);

// Writes `image` as PNG at `path`, whole or not at all: an existing file is replaced only
// once the new one is complete. Throws DesignSaveError.
void save_design(const QImage& image, const QString& path);

// Where the save dialog starts for a design made from the picture at `picture_path`: beside
// it, named after it. Empty without a picture.
QString default_design_path(const QString& picture_path);
