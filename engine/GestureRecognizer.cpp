/*
 * Turns raw SDL mouse events into click, drag and long-click events pushed back onto the event
 * queue. recognise handles events no listener consumed, consumed resets on a captured left
 * release, and endOfPump runs once the queue is drained: it retries refused pushes, then starts a
 * long click when the left button has been held past longClickTimeout. Every push goes through the
 * undelivered backlog, so a refused event delays the later ones instead of being overtaken. The
 * recognizer keeps the last press's position and time and two flags for the gesture in progress.
 */
#include "engine/GestureRecognizer.h"

#include <cmath>
#include <cstring>
#include <glm/geometric.hpp>

#include "core/globals.h"

uint32_t SDLGestureInput::ticks() { return SDL_GetTicks(); }

uint32_t SDLGestureInput::mouseState(int* x, int* y) { return SDL_GetMouseState(x, y); }

// 0 means an event filter dropped it on purpose: that is delivery too.
bool SDLGestureInput::push(SDL_Event& event) { return SDL_PushEvent(&event) >= 0; }

bool isLeftButtonUp(const SDL_Event& event) {
    return event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT;
}

namespace {

// Pushed events may carry any coordinates: the offset wraps instead of overflowing.
Sint32 wrappingSub(Sint32 a, Sint32 b) {
    // The subtraction is done on unsigned values, which wrap: INT_MAX minus -1 gives INT_MIN
    // instead of overflowing.
    return static_cast<Sint32>(static_cast<Uint32>(a) - static_cast<Uint32>(b));
}

bool leftHeld(GestureInput& input) { return (input.mouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0; }

} // namespace

void GestureRecognizer::push(const SDL_Event& event, GestureInput& input) {
    // A full backlog drops its oldest event to make room.
    if (undelivered.size() >= maxUndelivered) {
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "The event queue stays full: a gesture event of type %u is lost",
                     static_cast<unsigned>(undelivered.front().type));
        undelivered.erase(undelivered.begin());
    }
    undelivered.push_back(event);
    pushUndelivered(input);
}

void GestureRecognizer::pushUndelivered(GestureInput& input) {
    std::size_t sent = 0;
    while (sent < undelivered.size() && input.push(undelivered[sent])) ++sent;
    undelivered.erase(undelivered.begin(), undelivered.begin() + static_cast<std::ptrdiff_t>(sent));
}

void GestureRecognizer::pushAs(Uint32 type, const SDL_Event& source, GestureInput& input) {
    SDL_Event copy = source;
    copy.type = type;
    push(copy, input);
}

void GestureRecognizer::reset() {
    longClickInProgress = false;
    dragInProgress = false;
    pressPosition = glm::ivec2(noPress, noPress);
}

bool GestureRecognizer::isWithinClickDistance(int x, int y) const {
    const glm::vec2 at(static_cast<float>(x), static_cast<float>(y));
    const glm::vec2 press(static_cast<float>(pressPosition.x), static_cast<float>(pressPosition.y));
    return glm::distance(at, press) < maxDistanceForClick;
}

void GestureRecognizer::recognise(const SDL_Event& event, GestureInput& input) {
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        // Any button's press is recorded, not only the left one's.
        pressPosition = glm::ivec2(event.button.x, event.button.y);
        pressTicks = input.ticks();
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT) break;
        // The signed difference survives the 32-bit tick counter wrapping: a press at 4294967000
        // and a release at 200 give 496, a click under the 500 timeout.
        if (isWithinClickDistance(event.button.x, event.button.y) &&
            static_cast<int32_t>(input.ticks() - pressTicks) < longClickTimeout)
            pushAs(EVENT_CLICK, event, input);
        // A click can be pushed together with the end of a long click or drag.
        if (longClickInProgress)
            pushAs(EVENT_LONG_CLICK_END, event, input);
        else if (dragInProgress)
            pushAs(EVENT_DRAG_END, event, input);
        // Clearing the press means later motion can't start a drag until the next button-down.
        reset();
        break;
    case SDL_MOUSEMOTION:
        // The held button is read from SDL, not from the event's own state field.
        if (!leftHeld(input)) break;
        if (longClickInProgress) {
            pushAs(EVENT_LONG_CLICK_MOTION, event, input);
        } else if (dragInProgress) {
            pushAs(EVENT_DRAG_MOTION, event, input);
        } else if (!isWithinClickDistance(event.motion.x, event.motion.y) && hasPress()) {
            SDL_Event begin = event;
            begin.type = EVENT_DRAG_BEGIN;
            // The relative motion is the whole offset from the press, not the event's last step.
            begin.motion.xrel = wrappingSub(event.motion.x, pressPosition.x);
            begin.motion.yrel = wrappingSub(event.motion.y, pressPosition.y);
            push(begin, input);
            dragInProgress = true;
        }
        break;
    default:
        break;
    }
}

void GestureRecognizer::consumed(const SDL_Event& event) {
    if (isLeftButtonUp(event)) reset();
}

void GestureRecognizer::endOfPump(GestureInput& input) {
    pushUndelivered(input);
    // A long click begins at most once per press, only after strictly more than the timeout, and
    // never during a drag.
    if (longClickInProgress) return;
    if (!leftHeld(input)) return;
    if (!(static_cast<int32_t>(input.ticks() - pressTicks) > longClickTimeout)) return;
    if (dragInProgress) return;
    SDL_Event begin;
    // Zeroed so that fields not set below carry no leftover bytes.
    std::memset(&begin, 0, sizeof begin);
    begin.type = EVENT_LONG_CLICK_BEGIN;
    int x = 0, y = 0;
    input.mouseState(&x, &y);
    begin.button.x = x;
    begin.button.y = y;
    push(begin, input);
    longClickInProgress = true;
}
