#include "engine/Window.h"

Window::Window() = default;

Window::~Window() = default;
