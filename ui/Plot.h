#pragma once
// Named series of points drawn as lines in a window of their own, over axes from 0 to the
// largest x and y received so far.
#include <glm/vec2.hpp>
#include <string>
#include <vector>

#include "ui/UIElement.h"

struct PlotSeries {
    std::string name;
    std::vector<float> xs;
    std::vector<float> ys;
};

class Plot : public UIElement {
public:
    // Refuses a title Dear ImGui can't name a window with, and flags outside its public set.
    Plot(std::shared_ptr<UIManager> manager, const std::string& title, int flags = 0);

    void buildFrame() override;
    void addPoints(const std::string& name, float x, float y);
    void clear();

    void setTitle(const std::string& newTitle);
    void setFlags(int newFlags);

    std::vector<PlotSeries> series;
    float maxX = 0.0f;
    float maxY = 0.0f;
    std::string title;
    int flags = 0;
    glm::vec2 size{350.0f, 250.0f};
    std::string xAxisTitle;
    std::string yAxisTitle;
    bool annotateLastValue = false;
};

// The annotation of a last value: its decimal text truncated towards zero ("7" for 7.9, "-2"
// for -2.5), also for values outside int's range; "nan", "inf" or "-inf" when not finite.
std::string truncatedValueText(float value);
