// TPicture: an SVG file rendered by rsvg-convert as a browser would draw it, as RGB pixels
// (through pngtopnm), so that a test can ask which colour a point of a chart has.
#pragma once

#include <string>

namespace nvq::test {

struct TPicture {
  int Width = 0, Height = 0;
  std::string Pixels;
  // "#rrggbb" of the pixel at (AX, AY).
  std::string ColorAt(double AX, double AY) const;
};

// Renders ASvg with the process's environment plus ALocale as LC_ALL (empty: as it is),
// writing its work files in AFolder. Test expectations fail when a step does.
TPicture Rendered(const std::string& ASvg, const std::string& AFolder, const std::string& ALocale = "");

}  // namespace nvq::test
