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

// A polyline in pixels cut down to the points that can change its drawing: of each run of
// consecutive points in one pixel column, the first, the highest, the lowest and the last, in the
// order they came, the two extremes between the ends moved to the middle of the column. Points
// more than two pixels left of `left` or right of `right`, out of sight, count as one column on
// each side, and keep their places. A long series thus costs at most four points a column.
class ColumnReducer {
public:
    ColumnReducer(float left, float right) : left(left), right(right) {}
    // The next point of the polyline; finite coordinates only.
    void add(ImVec2 p);
    // The points kept since the last clear, the current column's included.
    const std::vector<ImVec2>& finish();
    void clear();

private:
    long long columnOf(float x) const;
    void closeColumn();

    float left, right;
    std::vector<ImVec2> points;
    bool inColumn = false;
    long long column = 0;
    // The current column's run: its points by their place in it.
    ImVec2 first, last, top, bottom;
    int lastAt = 0, topAt = 0, bottomAt = 0;
};

class LinePlot {
public:
    // Takes `size` of the window's content region (-1: all that remains). False when the
    // window skips its items; nothing else may be called then.
    bool begin(const char* id, const char* xLabel, const char* yLabel, ImVec2 size, double xMin, double xMax,
               double yMin, double yMax);
    // Lines through the finite points, clipped to the plot area, and the legend entry. Any count:
    // a series costs a few points per pixel column, drawn a segment at a time.
    void line(const char* name, const float* xs, const float* ys, int count);
    // `text` beside the point: right of it for a positive offset, left for a negative one,
    // centred on a zero offset; always kept inside the plot area.
    void annotateClamped(double x, double y, ImVec2 offset, const char* text);
    // Draws the legend.
    void end();

    // The axis ranges span the plot area less `dataInset` pixels on each side, so that a line at
    // either end of a range is drawn inside the frame, not on it.
    ImVec2 toPixels(double x, double y) const;
    const ImRect& plotArea() const { return area; }
    static constexpr float dataInset = 3.0f;
    // The colour of the n-th line of a plot.
    static ImU32 lineColor(int n);

private:
    ImDrawList* drawList = nullptr;
    ImRect frame;
    ImRect area;
    ImRect data;  // what the axis ranges map onto: the area less the inset
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    std::vector<std::pair<std::string, ImU32>> legend;
};
