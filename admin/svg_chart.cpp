// Writing the chart: rectangles and text, every text escaped.
#include "admin/svg_chart.h"

#include <algorithm>
#include <charconv>

#include "platform/text.h"

namespace nvq::admin {
namespace {

// Always with a decimal point: SVG numbers know no locale, and a decimal comma from the
// process's LC_NUMERIC makes a renderer drop the shape.
std::string Number(double AValue) {
  // The result is cut at end.ptr because to_chars writes no terminating zero. One decimal is kept:
  // 190 becomes "190.0" and 62.04 becomes "62.0".
  char text[32];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, AValue, std::chars_format::fixed, 1);
  return std::string(text, end.ptr);
}

// 1, 2, 5, 10, 20, 50 ...: the smallest such step that keeps the axis within five steps.
int64_t RoundAxisMax(int64_t AMax) {
  // A chart without days or with nothing but zeros still gets an axis from 0 to 5, so FAxisMax
  // stays above zero; Y divides by it.
  if (AMax <= 0) return 5;
  // For AMax 37 the steps 1, 2 and 5 reach only 5, 10 and 25, and step 10 reaches 50, which is
  // returned. The result is a multiple of 5, so the five grid steps fall on whole numbers.
  for (int64_t step = 1;; step *= 10)
    for (const int64_t factor : {1, 2, 5})
      if (step * factor * 5 >= AMax) return step * factor * 5;
}

}  // namespace

TChartLayout::TChartLayout(size_t ADays, int64_t AMaxTotal)
    : FDays(ADays), FAxisMax(RoundAxisMax(AMaxTotal)) {}

// With no days the width still holds one empty bar slot: 60 + 42 + 14 + 190 = 306. Seven days give
// 60 + 294 + 14 + 190 = 558.
int TChartLayout::Width() const {
  return kLeft + static_cast<int>(std::max<size_t>(FDays, 1)) * (kBarWidth + kBarGap) + kBarGap +
         kLegendWidth;
}

int TChartLayout::Height() const { return kTop + kPlotHeight + kBottom; }

// A gap comes before the first bar too: day 0 starts at 74, day 1 at 116.
int TChartLayout::BarX(size_t ADay) const {
  return kLeft + kBarGap + static_cast<int>(ADay) * (kBarWidth + kBarGap);
}

// SVG counts y downwards, so larger values give smaller results. On an axis up to 50, value 0 lies
// at 340, 25 at 190 and 50 at 40.
double TChartLayout::Y(double AValue) const {
  return kTop + kPlotHeight - AValue * kPlotHeight / static_cast<double>(FAxisMax);
}

std::string StackedBarChartSvg(const std::string& ATitle, const std::string& AAxisTitle,
                               const std::vector<std::string>& ADays,
                               const std::vector<TChartSeries>& ASeries) {
  // The first pass over the data finds the tallest day, because the scale must be known before a
  // single shape can be placed.
  int64_t maxTotal = 0;
  for (size_t day = 0; day < ADays.size(); ++day) {
    int64_t total = 0;
    // at() throws std::out_of_range when a series has fewer values than there are days, before
    // anything is drawn. Values beyond the last day are ignored.
    for (const TChartSeries& series : ASeries) total += series.Values.at(day);
    maxTotal = std::max(maxTotal, total);
  }
  const TChartLayout layout(ADays.size(), maxTotal);
  // The grid lines and the zero line end here; the legend takes the strip to the right of it.
  const int plotRight = layout.Width() - TChartLayout::kLegendWidth;
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(layout.Width()) + "\" height=\"" +
                    std::to_string(layout.Height()) + "\" viewBox=\"0 0 " +
                    std::to_string(layout.Width()) + " " + std::to_string(layout.Height()) +
                    "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  // SVG paints in document order, so the background has to come first, then the grid, then the
  // bars over it.
  svg += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(layout.Width()) + "\" height=\"" +
         std::to_string(layout.Height()) + "\" fill=\"#ffffff\"/>\n";
  svg += "<text x=\"" + std::to_string(TChartLayout::kLeft) + "\" y=\"24\" font-size=\"16\">" +
         EscapeXmlText(ATitle) + "</text>\n";
  // Value axis with five steps and light grid lines.
  for (int step = 0; step <= 5; ++step) {
    // AxisMax is a multiple of 5, so the value is whole and the cast in the label below loses
    // nothing: an axis of 50 is marked 0, 10, 20 and so on up to 50.
    const double value = static_cast<double>(layout.AxisMax()) * step / 5;
    const std::string y = Number(layout.Y(value));
    svg += "<line x1=\"" + std::to_string(TChartLayout::kLeft) + "\" y1=\"" + y + "\" x2=\"" +
           std::to_string(plotRight) + "\" y2=\"" + y + "\" stroke=\"#e0e0e0\"/>\n";
    svg += "<text x=\"" + std::to_string(TChartLayout::kLeft - 6) + "\" y=\"" + y +
           "\" text-anchor=\"end\" dominant-baseline=\"middle\">" +
           std::to_string(static_cast<int64_t>(value)) + "</text>\n";
  }
  // The axis title, turned to read upwards along the axis.
  const int middle = TChartLayout::kTop + TChartLayout::kPlotHeight / 2;
  svg += "<text x=\"16\" y=\"" + std::to_string(middle) + "\" transform=\"rotate(-90 16 " +
         std::to_string(middle) + ")\" text-anchor=\"middle\">" + EscapeXmlText(AAxisTitle) +
         "</text>\n";
  for (size_t day = 0; day < ADays.size(); ++day) {
    // The sum of the parts drawn so far for this day, which is where the next part starts.
    double stacked = 0;
    const int x = layout.BarX(day);
    for (const TChartSeries& series : ASeries) {
      const int64_t value = series.Values.at(day);
      if (value <= 0) continue;
      // A rect is placed by its upper edge. On an axis of 50, parts of 10 and 15 give y 280 with
      // height 60, then y 190 with height 90, which ends where the first begins.
      const double top = layout.Y(stacked + static_cast<double>(value));
      const double height = layout.Y(stacked) - top;
      svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + Number(top) + "\" width=\"" +
             std::to_string(TChartLayout::kBarWidth) + "\" height=\"" + Number(height) +
             "\" fill=\"" + series.Color + "\"><title>" + EscapeXmlText(ADays[day]) + " " +
             EscapeXmlText(series.Name) + ": " + std::to_string(value) + "</title></rect>\n";
      stacked += static_cast<double>(value);
    }
    // A day with nothing drawn gets no total, only its label under the axis.
    if (stacked > 0)
      svg += "<text x=\"" + std::to_string(x + TChartLayout::kBarWidth / 2) + "\" y=\"" +
             Number(layout.Y(stacked) - 4) + "\" text-anchor=\"middle\" font-size=\"10\">" +
             std::to_string(static_cast<int64_t>(stacked)) + "</text>\n";
    svg += "<text x=\"" + std::to_string(x + TChartLayout::kBarWidth / 2) + "\" y=\"" +
           std::to_string(TChartLayout::kTop + TChartLayout::kPlotHeight + 16) +
           "\" text-anchor=\"middle\" font-size=\"10\">" + EscapeXmlText(ADays[day]) + "</text>\n";
  }
  // Drawn after the bars, so that the zero line stays visible over their feet.
  svg += "<line x1=\"" + std::to_string(TChartLayout::kLeft) + "\" y1=\"" +
         Number(layout.Y(0)) + "\" x2=\"" + std::to_string(plotRight) + "\" y2=\"" +
         Number(layout.Y(0)) + "\" stroke=\"#424242\"/>\n";
  // The legend runs downwards in series order while the bars stack upwards. Height() does not grow
  // with the series: the boxes start at y 50 and go down 22 at a time, so fifteen fit within 390.
  for (size_t i = 0; i < ASeries.size(); ++i) {
    const int y = TChartLayout::kTop + 10 + static_cast<int>(i) * 22;
    svg += "<rect x=\"" + std::to_string(plotRight + 20) + "\" y=\"" + std::to_string(y) +
           "\" width=\"14\" height=\"14\" fill=\"" + ASeries[i].Color + "\"/>\n";
    svg += "<text x=\"" + std::to_string(plotRight + 40) + "\" y=\"" + std::to_string(y + 11) +
           "\">" + EscapeXmlText(ASeries[i].Name) + "</text>\n";
  }
  return svg + "</svg>\n";
}

}  // namespace nvq::admin
