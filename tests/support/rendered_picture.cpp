// rsvg-convert writes PNG; pngtopnm turns it into the plain P6 form read here.
#include "tests/support/rendered_picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/support/child_process.h"

namespace nvq::test {

// Converts an SVG file to PNG and then to PPM with two child programs, and loads the pixels into
// memory. Pixels holds the rows from the top down, three bytes per pixel with no padding, and
// ColorAt computes its index from that layout.
std::string TPicture::ColorAt(double AX, double AY) const {
  // Fractions are cut off: at Width 100, (2.9, 1) gives (100 + 2) * 3 = 306. The point must lie
  // inside the picture.
  const size_t at = (static_cast<size_t>(AY) * Width + static_cast<size_t>(AX)) * 3;
  char color[8];
  std::snprintf(color, sizeof color, "#%02x%02x%02x", static_cast<unsigned char>(Pixels[at]),
                static_cast<unsigned char>(Pixels[at + 1]), static_cast<unsigned char>(Pixels[at + 2]));
  return color;
}

TPicture Rendered(const std::string& ASvg, const std::string& AFolder, const std::string& ALocale) {
  const std::string png = AFolder + "/chart.png", ppm = AFolder + "/chart.ppm";
  TEnvironment environment;
  if (!ALocale.empty()) environment.push_back({"LC_ALL", ALocale});
  const ProgramResult render = RunProgram({"/usr/bin/rsvg-convert", "-o", png, ASvg}, environment);
  EXPECT_EQ(render.ExitCode, 0) << render.Stderr;
  // The shell is there for the redirection; the paths arrive as $0 and $1, so spaces in them do no
  // harm.
  const ProgramResult convert = RunProgram({"/bin/sh", "-c", "pngtopnm \"$0\" > \"$1\"", png, ppm});
  EXPECT_EQ(convert.ExitCode, 0) << convert.Stderr;
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  TPicture picture;
  in >> magic >> picture.Width >> picture.Height >> maxValue;
  // Skips the single whitespace byte after 255; left in, it would shift every colour by one byte.
  in.get();
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(maxValue, 255);
  picture.Pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  EXPECT_EQ(picture.Pixels.size(), static_cast<size_t>(picture.Width) * picture.Height * 3);
  return picture;
}

}  // namespace nvq::test
