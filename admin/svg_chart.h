// A stacked bar chart as an SVG document a browser opens: one bar per day, one coloured part
// per series stacked from the bottom with the day's total above it, a titled value axis, day
// labels under the bars and a legend.
// The layout is public so that a test can find a bar's pixels in the rendered picture.
#pragma once

#include <string>
#include <vector>

namespace nvq::admin {

struct TChartSeries {
  std::string Name;
  std::string Color;             // "#rrggbb"
  std::vector<int64_t> Values;   // one a day, in the order of the days
};

struct TChartLayout {
  static constexpr int kLeft = 60;        // room for the value axis
  static constexpr int kTop = 40;         // room for the title
  static constexpr int kPlotHeight = 300;
  static constexpr int kBarWidth = 28;
  static constexpr int kBarGap = 14;
  static constexpr int kBottom = 50;      // room for the day labels
  static constexpr int kLegendWidth = 190;

  explicit TChartLayout(size_t ADays, int64_t AMaxTotal);
  int Width() const;
  int Height() const;
  // Left edge of day ADay's bar.
  int BarX(size_t ADay) const;
  // The y coordinate of AValue on the value axis (the plot's bottom is the value 0).
  double Y(double AValue) const;
  // The top of the value axis, a round number at least the tallest bar.
  int64_t AxisMax() const { return FAxisMax; }

 private:
  size_t FDays;
  int64_t FAxisMax;
};

// The chart's document, the same in every locale. ADays are the labels under the bars; every
// series has one value a day; AAxisTitle names what the value axis counts.
std::string StackedBarChartSvg(const std::string& ATitle, const std::string& AAxisTitle,
                               const std::vector<std::string>& ADays,
                               const std::vector<TChartSeries>& ASeries);

}  // namespace nvq::admin
