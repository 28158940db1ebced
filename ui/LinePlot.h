#pragma once
// A small line plot on Dear ImGui draw lists: fixed axis limits, y tick labels and grid lines,
// no x tick labels, optional axis labels, transparent backgrounds, a legend in the top-left
// corner and text annotations clamped inside the plot area.
#ifndef IMGUI_DEFINE_MATH_OPERATORS
#define IMGUI_DEFINE_MATH_OPERATORS
#endif
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

class LinePlot {
public:
    // Takes `size` of the window's content region (-1: all that remains). False when the
    // window skips its items; nothing else may be called then.
    bool begin(const char* id, const char* xLabel, const char* yLabel, ImVec2 size, double xMin, double xMax,
               double yMin, double yMax);
    // A polyline through the finite points, clipped to the plot area, and its legend entry.
    void line(const char* name, const float* xs, const float* ys, int count);
    // `text` beside the point: right of it for a positive offset, left for a negative one,
    // centred on a zero offset; always kept inside the plot area.
    void annotateClamped(double x, double y, ImVec2 offset, const char* text);
    // Draws the legend.
    void end();

    ImVec2 toPixels(double x, double y) const;
    const ImRect& plotArea() const { return area; }
    // The colour of the n-th line of a plot.
    static ImU32 lineColor(int n);

private:
    ImDrawList* drawList = nullptr;
    ImRect frame;
    ImRect area;
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    std::vector<std::pair<std::string, ImU32>> legend;
    std::vector<ImVec2> scratch;
};
