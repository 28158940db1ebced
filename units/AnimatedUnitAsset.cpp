/*
 * Times a unit asset's animations and shapes their sprite rects into eight orientations. Before
 * each rect list is regrouped, a warning is logged when its count doesn't split into five
 * orientations. A one-sprite list stays as it is. load derives missing durations from the step
 * counts once the base load is done. Each query checks its index first. Values from a game's
 * sheets go through wrapping sums or range-checked conversions, never plain int32 overflow.
 */
#include "units/AnimatedUnitAsset.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/globals.h"

namespace {

// Wrapping int32 arithmetic: sheet values are the game's and may be anything.
int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// Truncation toward zero of a float to int32, refusing what int32 can't hold.
int32_t truncToInt32(float v, const char* what) {
    // 2147483648 is 2^31 and -2147483904 the next float below -2^31, so every float that passes
    // truncates into int32, -2^31 included. NaN fails both comparisons and throws.
    if (!(v > -2147483904.0f && v < 2147483648.0f))
        throw std::out_of_range(std::string(what) + " out of range: " + std::to_string(v));
    return int32_t(v);
}

void checkIndex(int index, size_t size, const char* what) {
    if (index < 0 || size_t(index) >= size)
        throw std::out_of_range(std::string("No ") + what + " " + std::to_string(index));
}

} // namespace

SpriteRect mirrorSprite(const SpriteRect& r) {
    // The mirror starts at the far edge and runs back by the same width, with the anchor measured
    // from the other side. For example, x 10, width 20, anchorX 5 gives x 30, width -20, anchorX
    // 15.
    return SpriteRect{wrapAdd(r.x, r.width), r.y, wrapSub(0, r.width), r.height, wrapSub(r.width, r.anchorX),
                      r.anchorY};
}

void regroupOrientations(std::vector<SpriteRect>& rects) {
    const size_t total = rects.size();
    if (total == 1) return;
    const size_t n = total / 5;
    // Keeps the first five orientations and drops or overwrites the leftover total % 5 rects. With
    // 12 rects, n is 2, and rects 10 and 11 are replaced by mirrors. With 2 to 4 rects, n is 0 and
    // the list empties.
    rects.resize(8 * n);
    if (total < 5) return;
    for (size_t d = 3; d >= 1; --d)
        for (size_t j = 0; j < n; ++j) rects[(8 - d) * n + j] = mirrorSprite(rects[d * n + j]);
}

// The delays are sized by assetPaths, which the base filled from the moved paths; paths itself has
// been moved from by then.
AnimatedUnitAsset::AnimatedUnitAsset(std::vector<std::string> paths, std::vector<float> durations,
                                     const std::vector<float>& delays)
    : UnitAsset(std::move(paths)), animDurations(std::move(durations)), replayDelays(assetPaths.size(), 0) {
    for (size_t k = 0; k < delays.size() && k < replayDelays.size(); ++k)
        replayDelays[k] = truncToInt32(delays[k] * 1000.0f, "Replay delay");
}

std::string orientationCutWarning(size_t anim, const std::string& path, size_t count) {
    if (count <= 1 || count % 5 == 0) return {};
    // A sheet's sprites are its lines, an SLP file's its frames.
    const char* what = path.find(assetPathSeparator) != std::string::npos ? "sprite lines"
                       : path.size() >= 4 && path.compare(path.size() - 4, 4, ".slp") == 0 ? "frames"
                                                                                          : "sprites";
    const std::string head = "Animation " + std::to_string(anim) + " (\"" + path + "\"): " + std::to_string(count) +
                             " " + what;
    if (count < 5)
        return head + " are too few for 5 orientations: all " + std::to_string(count) +
               " are left out, so units show nothing in this animation";
    const size_t frames = count / 5, left = count % 5;
    return head + " don't fill 5 orientations evenly: each gets " + std::to_string(frames) +
           (frames == 1 ? " frame" : " frames") + ", and " +
           (left == 1 ? std::string("the last one is") : "the last " + std::to_string(left) + " are") + " left out";
}

void AnimatedUnitAsset::arrangeRects(std::vector<std::vector<SpriteRect>>& lists) const {
    for (size_t k = 0; k < lists.size(); ++k) {
        // Frames would shift between orientations unseen: the game hears of the cut.
        const std::string warning = orientationCutWarning(k, k < assetPaths.size() ? assetPaths[k] : std::string(),
                                                          lists[k].size());
        if (!warning.empty()) SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", warning.c_str());
        regroupOrientations(lists[k]);
    }
}

void AnimatedUnitAsset::load() {
    // Room for the default durations is made first: once the sprites are in, nothing may fail.
    const bool defaultDurations = animDurations.empty();
    std::vector<float> durations;
    // Reserving before the base load keeps the push_back calls below within capacity, so they
    // can't fail on allocation once the sprites are in.
    if (defaultDurations) durations.reserve(std::max<size_t>(assetPaths.size(), 1));
    UnitAsset::load();
    if (!defaultDurations) return;
    // 25 steps a second: an animation of 10 steps lasts 0.4 s.
    for (size_t k = 0; k < assetPaths.size(); ++k) durations.push_back(float(getNbSteps(int(k))) / 25.0f);
    animDurations = std::move(durations);
}

int AnimatedUnitAsset::getNbSteps(int anim) const {
    checkIndex(anim, sprites.size(), "animation");
    const size_t count = sprites[size_t(anim)].size();
    // When the first animation holds one sprite, it was left ungrouped and counts stand as they
    // are; otherwise each step has eight orientation rects. sprites[0] exists because the check
    // above passed.
    return int(sprites[0].size() == 1 ? count : count / 8);
}

int AnimatedUnitAsset::getFrameDurationMs(int anim) const {
    const int steps = getNbSteps(anim);
    checkIndex(anim, animDurations.size(), "animation duration");
    if (steps == 0) throw std::runtime_error("Animation " + std::to_string(anim) + " has no steps");
    const float duration = 1000.0f * animDurations[size_t(anim)];
    // For example, 0.4 s over 10 steps gives 40 ms. A NaN or out-of-range duration throws here
    // instead of converting.
    return truncToInt32(duration / float(steps), "Frame duration");
}

int AnimatedUnitAsset::getReplayDelay(int anim) const {
    checkIndex(anim, replayDelays.size(), "replay delay");
    return replayDelays[size_t(anim)];
}

float AnimatedUnitAsset::getAnimDuration(int anim) const {
    checkIndex(anim, animDurations.size(), "animation duration");
    return animDurations[size_t(anim)];
}
