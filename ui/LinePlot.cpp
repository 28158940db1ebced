#include "ui/LinePlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr float padding = 5.0f;

// A degenerate or non-finite range is widened so that points still map to finite pixels.
void widen(double& low, double& high) {
    if (!std::isfinite(low) || !std::isfinite(high)) {
        low = 0.0;
        high = 1.0;
    }
    if (!(high > low)) {
        low -= 0.5;
        high += 0.5;
    }
}

// 1, 2 or 5 times a power of ten, at least `minimum`.
double niceStep(double minimum) {
    if (!(minimum > 0.0) || !std::isfinite(minimum)) return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(minimum)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= minimum) return m * power;
    return 10.0 * power;
}

template <typename F>
void forEachTick(double low, double high, double step, F f) {
    const double first = std::ceil(low / step) * step;
    for (int i = 0; i < 1000; ++i) {
        const double value = first + i * step;
        if (value > high + step * 1e-6) break;
        f(std::fabs(value) < step * 1e-9 ? 0.0 : value);
    }
}

std::string tickText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Text turned a quarter turn anticlockwise, centred on `centre`.
void addVerticalText(ImDrawList* list, ImVec2 centre, ImU32 color, const char* text) {
    const ImVec2 size = ImGui::CalcTextSize(text);
    // Glyphs are laid out on whole pixels: turned about a whole pixel, they stay on them, and a
    // pixel font stays sharp.
    centre = ImFloor(centre);
    const ImVec2 corner = ImFloor(ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f));
    const int first = list->VtxBuffer.Size;
    // Laid out flat, the text reaches past the window's left edge before it is turned: culled by
    // the window's clip rectangle there, it would lose its first letters. Its glyphs are culled
    // against its own rectangle (a line wider on each side) instead; the window's clip rectangle
    // still cuts the turned text.
    const float margin = ImGui::GetFontSize();
    ImGui::GetFont()->RenderText(list, ImGui::GetFontSize(), corner, color,
                                 ImVec4(corner.x - margin, corner.y - margin, corner.x + size.x + margin,
                                        corner.y + size.y + margin),
                                 text, nullptr);
    for (int i = first; i < list->VtxBuffer.Size; ++i) {
        ImVec2& p = list->VtxBuffer[i].pos;
        const float dx = p.x - centre.x, dy = p.y - centre.y;
        p = ImVec2(centre.x + dy, centre.y - dx);
    }
}

} // namespace

long long ColumnReducer::columnOf(float x) const {
    // Lines are a pixel wide, with a pixel of smoothing: beyond two pixels nothing shows.
    if (x < left - 2.0f) return std::numeric_limits<long long>::min();
    if (x > right + 2.0f) return std::numeric_limits<long long>::max();
    return static_cast<long long>(std::floor(x));
}

void ColumnReducer::add(ImVec2 p) {
    const long long c = columnOf(p.x);
    if (inColumn && c == column) {
        ++lastAt;
        last = p;
        if (p.y < top.y) top = p, topAt = lastAt;
        if (p.y > bottom.y) bottom = p, bottomAt = lastAt;
        return;
    }
    closeColumn();
    inColumn = true;
    column = c;
    first = last = top = bottom = p;
    lastAt = topAt = bottomAt = 0;
}

void ColumnReducer::closeColumn() {
    if (!inColumn) return;
    inColumn = false;
    points.push_back(first);
    // The extremes between the ends, in the order they came.
    const bool topFirst = topAt <= bottomAt;
    const int at[2] = {topFirst ? topAt : bottomAt, topFirst ? bottomAt : topAt};
    ImVec2 extreme[2] = {topFirst ? top : bottom, topFirst ? bottom : top};
    // Between its ends a dense run fills its column: a line down the middle covers it as they do.
    if (column != std::numeric_limits<long long>::min() && column != std::numeric_limits<long long>::max())
        extreme[0].x = extreme[1].x = float(column) + 0.5f;
    for (int i = 0; i < 2; ++i)
        if (at[i] > 0 && at[i] < lastAt && (i == 0 || at[1] != at[0])) points.push_back(extreme[i]);
    if (lastAt > 0) points.push_back(last);
}

const std::vector<ImVec2>& ColumnReducer::finish() {
    closeColumn();
    return points;
}

void ColumnReducer::clear() {
    points.clear();
    inColumn = false;
}

ImU32 LinePlot::lineColor(int n) {
    static const ImU32 colors[] = {
        IM_COL32(76, 114, 176, 255), IM_COL32(221, 132, 82, 255), IM_COL32(85, 168, 104, 255),
        IM_COL32(196, 78, 82, 255),  IM_COL32(129, 114, 179, 255), IM_COL32(147, 120, 96, 255),
        IM_COL32(218, 139, 195, 255), IM_COL32(140, 140, 140, 255), IM_COL32(204, 185, 116, 255),
        IM_COL32(100, 181, 205, 255),
    };
    return colors[n % 10];
}

bool LinePlot::begin(const char* id, const char* xLabel, const char* yLabel, ImVec2 size, double x0, double x1,
                     double y0, double y1) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    legend.clear();
    xMin = x0, xMax = x1, yMin = y0, yMax = y1;
    widen(xMin, xMax);
    widen(yMin, yMax);

    const ImVec2 frameSize = ImGui::CalcItemSize(size, 100.0f, 100.0f);
    frame = ImRect(window->DC.CursorPos, window->DC.CursorPos + frameSize);
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, window->GetID(id))) return false;
    drawList = window->DrawList;

    const float lineHeight = ImGui::GetTextLineHeight();
    const ImU32 textColor = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 gridColor = ImGui::GetColorU32(ImGuiCol_Text, 0.25f);

    // y tick values first: the widest label decides where the plot area starts.
    const float top = frame.Min.y + padding;
    const float bottom = frame.Max.y - padding - (xLabel ? lineHeight + padding : 0.0f);
    const double yStep = niceStep((yMax - yMin) * 2.0 * lineHeight / std::max(1.0f, bottom - top));
    std::vector<std::pair<double, std::string>> yTicks;
    float labelWidth = 0.0f;
    forEachTick(yMin, yMax, yStep, [&](double v) {
        yTicks.emplace_back(v, tickText(v));
        labelWidth = std::max(labelWidth, ImGui::CalcTextSize(yTicks.back().second.c_str()).x);
    });
    const float left = frame.Min.x + padding + (yLabel ? lineHeight + padding : 0.0f) + labelWidth + padding;
    const float right = frame.Max.x - padding;
    area = ImRect(ImVec2(left, top), ImVec2(std::max(left + 1.0f, right), std::max(top + 1.0f, bottom)));
    // A plot too small for the inset keeps what it can of it.
    const float insetX = std::max(0.0f, std::min(dataInset, std::floor((area.GetWidth() - 1.0f) * 0.5f)));
    const float insetY = std::max(0.0f, std::min(dataInset, std::floor((area.GetHeight() - 1.0f) * 0.5f)));
    data = ImRect(area.Min + ImVec2(insetX, insetY), area.Max - ImVec2(insetX, insetY));

    for (const auto& [value, text] : yTicks) {
        const float y = toPixels(xMin, value).y;
        drawList->AddLine(ImVec2(area.Min.x, y), ImVec2(area.Max.x, y), gridColor);
        const ImVec2 textSize = ImGui::CalcTextSize(text.c_str());
        drawList->AddText(ImVec2(area.Min.x - padding - textSize.x, y - textSize.y * 0.5f), textColor, text.c_str());
    }
    const double xStep = niceStep((xMax - xMin) * 60.0 / std::max(1.0f, area.GetWidth()));
    forEachTick(xMin, xMax, xStep, [&](double v) {
        const float x = toPixels(v, yMin).x;
        drawList->AddLine(ImVec2(x, area.Min.y), ImVec2(x, area.Max.y), gridColor);
    });
    drawList->AddRect(area.Min, area.Max, ImGui::GetColorU32(ImGuiCol_Text, 0.5f));

    if (xLabel) {
        const ImVec2 s = ImGui::CalcTextSize(xLabel);
        drawList->AddText(ImVec2(area.GetCenter().x - s.x * 0.5f, area.Max.y + padding), textColor, xLabel);
    }
    if (yLabel)
        addVerticalText(drawList, ImVec2(frame.Min.x + padding + lineHeight * 0.5f, area.GetCenter().y), textColor,
                        yLabel);
    return true;
}

ImVec2 LinePlot::toPixels(double x, double y) const {
    return ImVec2(float(data.Min.x + (x - xMin) / (xMax - xMin) * data.GetWidth()),
                  float(data.Max.y - (y - yMin) / (yMax - yMin) * data.GetHeight()));
}

void LinePlot::line(const char* name, const float* xs, const float* ys, int count) {
    const ImU32 color = lineColor(int(legend.size()));
    legend.emplace_back(name, color);
    drawList->PushClipRect(area.Min, area.Max, true);
    ColumnReducer reducer(drawList->GetClipRectMin().x, drawList->GetClipRectMax().x);
    // Runs of finite points, a segment a call: joined into one polyline, the sharp turns of a
    // dense series would be drawn as spikes past its values, and a turn back on itself as a gap.
    auto flush = [&] {
        const std::vector<ImVec2>& points = reducer.finish();
        for (std::size_t i = 1; i < points.size(); ++i) drawList->AddPolyline(&points[i - 1], 2, color, 0, 1.0f);
        reducer.clear();
    };
    for (int i = 0; i < count; ++i) {
        const ImVec2 p = std::isfinite(xs[i]) && std::isfinite(ys[i]) ? toPixels(xs[i], ys[i]) : ImVec2(NAN, NAN);
        if (std::isfinite(p.x) && std::isfinite(p.y))
            reducer.add(p);
        else
            flush();
    }
    flush();
    drawList->PopClipRect();
}

void LinePlot::annotateClamped(double x, double y, ImVec2 offset, const char* text) {
    const ImVec2 point = toPixels(x, y);
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
    const ImVec2 size = ImGui::CalcTextSize(text) + ImVec2(4.0f, 2.0f);
    ImVec2 pos = point + offset;
    if (offset.x < 0) pos.x -= size.x;
    if (offset.x == 0) pos.x -= size.x * 0.5f;
    if (offset.y < 0) pos.y -= size.y;
    if (offset.y == 0) pos.y -= size.y * 0.5f;
    pos.x = std::max(area.Min.x, std::min(pos.x, area.Max.x - size.x));
    pos.y = std::max(area.Min.y, std::min(pos.y, area.Max.y - size.y));
    drawList->AddText(pos + ImVec2(2.0f, 1.0f), ImGui::GetColorU32(ImGuiCol_Text), text);
}

void LinePlot::end() {
    if (legend.empty()) return;
    const float lineHeight = ImGui::GetTextLineHeight();
    float width = 0.0f;
    for (const auto& entry : legend) width = std::max(width, ImGui::CalcTextSize(entry.first.c_str()).x);
    const ImVec2 origin = area.Min + ImVec2(padding, padding);
    const ImVec2 boxSize(padding * 3 + lineHeight + width, padding * 2 + lineHeight * float(legend.size()));
    drawList->AddRectFilled(origin, origin + boxSize, ImGui::GetColorU32(ImGuiCol_PopupBg, 0.6f));
    drawList->AddRect(origin, origin + boxSize, ImGui::GetColorU32(ImGuiCol_Border));
    for (std::size_t i = 0; i < legend.size(); ++i) {
        const ImVec2 row = origin + ImVec2(padding, padding + lineHeight * float(i));
        drawList->AddRectFilled(row + ImVec2(1, 1), row + ImVec2(lineHeight - 1, lineHeight - 1), legend[i].second);
        drawList->AddText(row + ImVec2(lineHeight + padding, 0), ImGui::GetColorU32(ImGuiCol_Text),
                          legend[i].first.c_str());
    }
}
