#pragma once
// Draws a chart as an SVG document: header, grid, axes with their labels
// (through the chart's GetAxisLabel event), series, marks and legend.
// Elements carry classes ("series", "axis", "legend", ...) and the series
// groups a "data-series" index, so that the display can style them and map
// input back. `id` makes the document's own identifiers unique in a page.
//
// A line or area with more points than twice the plot's width in pixels is
// drawn from the first, lowest, highest and last point of every pixel column,
// which looks the same and keeps the text bounded.
#include <string>
#include <string_view>

namespace Platform::Chart {

class Chart;

std::string RenderSvg(Chart& chart, std::string_view id = "chart");

}  // namespace Platform::Chart
