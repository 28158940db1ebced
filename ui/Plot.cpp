/*
 * Keeps named point series and draws them as lines in a window of its own. addPoints appends to
 * each series of that name, or starts a new one, and raises maxX and maxY; clear resets both to 0.
 * The axes run from 0 to those maxima. buildFrame asks the UIManager for the window's name, which
 * may add flags, then draws every series and, when annotateLastValue is set, labels each series'
 * last point with truncatedValueText. The constructor and setters refuse a bad title or flags
 * before storing them.
 */
#include "ui/Plot.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "ui/LinePlot.h"
#include "ui/UIManager.h"

namespace {

void checkTitle(const std::string& title) {
    if (title.empty() || title.find('\0') != std::string::npos)
        throw std::invalid_argument("A Plot's title names its window: it must be a non-empty text without zero bytes");
}

} // namespace

std::string truncatedValueText(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    const double whole = std::trunc(double(value));
    // This also catches -0.0, which %.0f would print as "-0": -0.5 truncates to -0.0 and is shown
    // as "0".
    if (whole == 0.0) return "0";
    char text[64];
    // %.0f of the truncated double prints every digit, so values past int's range need no cast.
    std::snprintf(text, sizeof text, "%.0f", whole);
    return text;
}

Plot::Plot(std::shared_ptr<UIManager> manager, const std::string& title, int flags)
    : UIElement(std::move(manager)) {
    checkTitle(title);
    checkWindowFlags(flags);
    this->title = title;
    this->flags = flags;
}

void Plot::setTitle(const std::string& newTitle) {
    checkTitle(newTitle);
    title = newTitle;
}

void Plot::setFlags(int newFlags) {
    checkWindowFlags(newFlags);
    flags = newFlags;
}

void Plot::addPoints(const std::string& name, float x, float y) {
    bool found = false;
    for (PlotSeries& s : series) {
        if (s.name == name) {
            s.xs.push_back(x);
            s.ys.push_back(y);
            found = true;
        }
    }
    if (!found) series.push_back({name, {x}, {y}});
    if (x > maxX) maxX = x;
    if (y > maxY) maxY = y;
}

void Plot::clear() {
    series.clear();
    maxX = 0.0f;
    maxY = 0.0f;
}

void Plot::buildFrame() {
    ImGui::SetNextWindowSize(ImVec2(size.x, size.y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3.0f, 3.0f));
    // A copy, because elementWindow adds NoSavedSettings for pooled windows while the stored flags
    // stay as they are.
    int windowFlags = flags;
    const std::string name = requireUIManager()->elementWindow(*this, title, windowFlags);
    ImGui::Begin(name.c_str(), nullptr, windowFlags);
    LinePlot plot;
    // The title shows in the window's title bar only; the window is the plot's identity.
    if (plot.begin("plot", xAxisTitle.empty() ? nullptr : xAxisTitle.c_str(),
                   yAxisTitle.empty() ? nullptr : yAxisTitle.c_str(), ImVec2(-1.0f, -1.0f), 0.0, double(maxX), 0.0,
                   double(maxY))) {
        for (const PlotSeries& s : series) {
            plot.line(s.name.c_str(), s.xs.data(), s.ys.data(), int(s.xs.size()));
            if (annotateLastValue && !s.xs.empty())
                plot.annotateClamped(s.xs.back(), s.ys.back(), ImVec2(-1.0f, 0.0f),
                                     truncatedValueText(s.ys.back()).c_str());
        }
        plot.end();
    }
    ImGui::End();
    ImGui::PopStyleVar(1);
}
