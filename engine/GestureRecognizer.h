#pragma once
// Click, long-click and drag recognition from SDL mouse events. The clock, the mouse state and
// the event queue come through GestureInput, so tests drive it without SDL running.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <glm/vec2.hpp>
#include <vector>

class GestureInput {
public:
    virtual ~GestureInput() = default;
    virtual uint32_t ticks() = 0;                    // SDL_GetTicks
    virtual uint32_t mouseState(int* x, int* y) = 0;  // SDL_GetMouseState
    virtual bool push(SDL_Event& event) = 0;          // SDL_PushEvent; false when the queue refused it
};

// The input of the running SDL: its clock, mouse state and queue.
class SDLGestureInput final : public GestureInput {
public:
    uint32_t ticks() override;
    uint32_t mouseState(int* x, int* y) override;
    bool push(SDL_Event& event) override;
};

struct GestureRecognizer {
    // INT_MIN + 1 in both components: no press recorded.
    static constexpr int noPress = -2147483647;

    float maxDistanceForClick = 20.0f;
    int32_t longClickTimeout = 500;
    bool longClickInProgress = false;
    bool dragInProgress = false;
    glm::ivec2 pressPosition{noPress, noPress};
    uint32_t pressTicks = 0;

    explicit GestureRecognizer(uint32_t nowTicks = 0) : pressTicks(nowTicks) {}

    // Back to idle; the press time is kept.
    void reset();
    bool isWithinClickDistance(int x, int y) const;
    bool hasPress() const { return pressPosition.x != noPress || pressPosition.y != noPress; }

    // An event that no listener consumed.
    void recognise(const SDL_Event& event, GestureInput& input);
    // A left-button release that was captured or consumed: no end event, back to idle.
    void consumed(const SDL_Event& event);
    // Once the queue is drained: refused events are pushed again, then a long click begins when
    // the left button has been held long enough.
    void endOfPump(GestureInput& input);

    // Gesture events the queue refused (it was full), in order: pushed again before any newer
    // one, so the end of a drag or long click is late rather than lost.
    std::vector<SDL_Event> undelivered;
    // Beyond this backlog the oldest refused event is dropped, with an error in the log.
    static constexpr std::size_t maxUndelivered = 4096;

private:
    void push(const SDL_Event& event, GestureInput& input);
    void pushAs(Uint32 type, const SDL_Event& source, GestureInput& input);
    void pushUndelivered(GestureInput& input);
};

bool isLeftButtonUp(const SDL_Event& event);
