#pragma once
// The OpenGL library SDL loads for its windows, kept loaded for the life of the process.
//
// SDL unloads that library when its last OpenGL window is destroyed (a window's run ends by
// destroying it) and loads it afresh for the next one. Each fresh load of libglvnd's libEGL takes
// a thread-local key that its unload never returns, and a process has 1,024: without this, the
// 1,020th window run one after another fails inside SDL_CreateWindow.

// Takes a reference of its own, never released, on each OpenGL library that is loaded now;
// call it after a window of SDL_WINDOW_OPENGL was made. Cheap after the first success.
void keepGLLibraryLoaded();
