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
    mouse.syncHeld(input->mouseState(nullptr, nullptr));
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

bool isGestureEvent(Uint32 type) {
    return type == EVENT_CLICK || type == EVENT_LONG_CLICK_BEGIN || type == EVENT_LONG_CLICK_MOTION ||
           type == EVENT_DRAG_BEGIN || type == EVENT_DRAG_MOTION;
}

bool isMouseEvent(Uint32 type) {
    return type == SDL_MOUSEMOTION || type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP ||
           type == SDL_MOUSEWHEEL || isGestureEvent(type);
}

Uint32 buttonMask(Uint8 button) { return button >= 1 && button <= 32 ? Uint32(1) << (button - 1) : 0; }

// Where a mouse event happened, in window pixels as Dear ImGui's positions are. Gesture events
// keep the layout of the button and motion events they copy.
ImVec2 positionOf(const SDL_Event& event) {
    if (event.type == SDL_MOUSEWHEEL) return ImVec2(float(event.wheel.mouseX), float(event.wheel.mouseY));
    if (event.type == SDL_MOUSEMOTION) return ImVec2(float(event.motion.x), float(event.motion.y));
    return ImVec2(float(event.button.x), float(event.button.y));
}

// Whether `p` is over a window that the interface drew in its last frame and that takes the mouse:
// the windows Dear ImGui's next frame would find hovered there, with the same margins.
bool overInterfaceWindow(const ImGuiContext& g, ImVec2 p) {
    for (const ImGuiWindow* window : g.Windows) {
        // Between frames, Active still tells the windows of the last one.
        if (!window->Active || window->Hidden || (window->Flags & ImGuiWindowFlags_NoMouseInputs)) continue;
        ImRect box = window->OuterRectClipped;
        const bool resizable = !(window->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_NoResize |
                                                  ImGuiWindowFlags_AlwaysAutoResize));
        box.Expand(resizable && g.IO.ConfigWindowsResizeFromEdges ? g.WindowsHoverPadding : g.Style.TouchExtraPadding);
        if (box.Contains(p)) return true;
    }
    return false;
}

} // namespace

bool MouseOwnership::interfaceTakes(const SDL_Event& event, bool overInterface, bool popupOpen) {
    bool takes = false;
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (!held) interfaceOwns = overInterface || popupOpen;
        held |= buttonMask(event.button.button);
        takes = interfaceOwns;
        break;
    case SDL_MOUSEBUTTONUP:
        takes = held ? interfaceOwns : overInterface;
        held &= ~buttonMask(event.button.button);
        break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
        takes = held ? interfaceOwns : overInterface;
        break;
    default:
        takes = isGestureEvent(event.type) && held && interfaceOwns;
        break;
    }
    return takes || popupOpen;
}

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
    // Judged by the event's own position: the interface's capture flags are those of its last
    // frame, when the mouse may still have been over a window it has left since.
    if (isMouseEvent(event.type)) {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        if (mouse.interfaceTakes(event, overInterfaceWindow(g, positionOf(event)), g.OpenPopupStack.Size > 0)) {
            gestures.consumed(event);
            return true;
        }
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
