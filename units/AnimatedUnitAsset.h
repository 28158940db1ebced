#pragma once
// A unit asset whose layers are animations over eight orientations.
#include "units/UnitAsset.h"

class AnimatedUnitAsset : public UnitAsset {
public:
    std::vector<float> animDurations;   // seconds, one pass of each animation
    std::vector<int32_t> replayDelays;  // milliseconds, one per asset path

    // Delays are in seconds; extra delays past the number of paths are ignored.
    AnimatedUnitAsset(std::vector<std::string> paths, std::vector<float> durations, const std::vector<float>& delays);

    void load() override;

    // The animation queries throw std::out_of_range for an index that names no animation.
    int getNbSteps(int anim) const;
    int getFrameDurationMs(int anim) const;  // std::runtime_error for an animation without steps
    int getReplayDelay(int anim) const;
    float getAnimDuration(int anim) const;

protected:
    void arrangeRects(std::vector<std::vector<SpriteRect>>& lists) const override;
};

// Cuts a rect list into eight orientations of equal length, 5 to 7 mirrored from 3 to 1.
void regroupOrientations(std::vector<SpriteRect>& rects);
// What a game is told when the `count` rects read for animation `anim` from `path` don't fill five
// orientations evenly, so that regroupOrientations leaves some out: the count, the frames each
// orientation gets and what is left out. Empty when nothing is.
std::string orientationCutWarning(std::size_t anim, const std::string& path, std::size_t count);
SpriteRect mirrorSprite(const SpriteRect& r);
