#include "engine/EventManager.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_sdl.h>

#include <cstring>

#include "core/globals.h"
#include "engine/Window.h"

EventManager::EventManager(std::shared_ptr<Window> window)
    : Component(std::move(window)), gestures(SDL_GetTicks()), input(std::make_shared<SDLGestureInput>()) {}

EventManager::~EventManager() = default;

void EventManager::updateVisuals(int frameMs, Camera& camera) {
    SDL_Event event;
    // Events pushed while processing are polled by this same loop.
    while (SDL_PollEvent(&event)) processEvent(getWindow(), event);
    gestures.endOfPump(*input);
}

namespace {

void feedKey(ImGuiIO& io, const SDL_Event& event) {
    // A pushed event may carry any scancode, even one outside the enum: read the raw int, and
    // keep it inside Dear ImGui's table, which asserts otherwise.
    int key = 0;
    std::memcpy(&key, &event.key.keysym.scancode, sizeof key);
    if (key >= 0 && key < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[key] = event.type == SDL_KEYDOWN;
    const SDL_Keymod mods = SDL_GetModState();
    io.KeyShift = (mods & KMOD_SHIFT) != 0;
    io.KeyCtrl = (mods & KMOD_CTRL) != 0;
    io.KeyAlt = (mods & KMOD_ALT) != 0;
    io.KeySuper = (mods & KMOD_GUI) != 0;
}

void closeTopMostModal() {
    ImGuiWindow* modal = ImGui::GetTopMostPopupModal();
    if (!modal) return;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int n = g.OpenPopupStack.Size - 1; n >= 0; --n) {
        if (g.OpenPopupStack[n].Window == modal) {
            ImGui::ClosePopupToLevel(n, true);
            return;
        }
    }
}

bool isMouseEvent(Uint32 type) {
    return type == SDL_MOUSEMOTION || type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP ||
           type == SDL_MOUSEWHEEL || type == EVENT_CLICK || type == EVENT_LONG_CLICK_BEGIN ||
           type == EVENT_LONG_CLICK_MOTION || type == EVENT_DRAG_BEGIN || type == EVENT_DRAG_MOTION;
}

} // namespace

bool EventManager::offerToImGui(const SDL_Event& event) {
    ImGuiIO& io = ImGui::GetIO();
    switch (event.type) {
    case SDL_MOUSEWHEEL:
        if (event.wheel.x > 0) io.MouseWheelH += 1;
        if (event.wheel.x < 0) io.MouseWheelH -= 1;
        if (event.wheel.y > 0) io.MouseWheel += 1;
        if (event.wheel.y < 0) io.MouseWheel -= 1;
        break;
    case SDL_MOUSEBUTTONDOWN: {
        // The pressed flags live in the platform backend, when one is running.
        const Uint8 b = event.button.button;
        if (io.BackendPlatformUserData && (b == SDL_BUTTON_LEFT || b == SDL_BUTTON_RIGHT || b == SDL_BUTTON_MIDDLE))
            ImGui_ImplSDL2_ProcessEvent(&event);
        break;
    }
    case SDL_TEXTINPUT: {
        // The record's text need not be terminated.
        char text[sizeof event.text.text + 1];
        std::memcpy(text, event.text.text, sizeof event.text.text);
        text[sizeof event.text.text] = '\0';
        io.AddInputCharactersUTF8(text);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        feedKey(io, event);
        break;
    default:
        break;
    }

    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) closeTopMostModal();

    if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && io.WantCaptureKeyboard) return true;
    if (isMouseEvent(event.type) && io.WantCaptureMouse) {
        gestures.consumed(event);
        return true;
    }
    return false;
}

bool EventManager::processEvent(std::shared_ptr<Window> window, SDL_Event& event) {
    if (ImGui::GetCurrentContext() && offerToImGui(event)) return true;

    const std::vector<std::shared_ptr<EventListener>> listeners = Manager<EventListener>::getElements();
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
        if (!(*it)->isActive()) continue;
        if ((*it)->handleEvent(window, event)) {
            gestures.consumed(event);
            return true;
        }
    }
    gestures.recognise(event, *input);
    return false;
}

bool PyEventManager::processEvent(std::shared_ptr<Window> window, SDL_Event& event) {
    py::gil_scoped_acquire gil;
    py::function override = py::get_override(static_cast<const EventManager*>(this), "_processEvent");
    if (!override) return EventManager::processEvent(std::move(window), event);
    py::object result = override(py::cast(std::move(window)), py::cast(event, py::return_value_policy::copy));
    return result.cast<bool>();
}
