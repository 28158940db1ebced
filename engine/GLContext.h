#pragma once
// The process-wide OpenGL context and the generation count that ties GL names to it.
#include <SDL.h>

#include <cstdint>

// The one OpenGL context of the engine; null while no window provides one.
// Read it freely; change it only through the functions below, which keep the generation count
// that GL objects use to tell whether their names still belong to the recorded context.
extern SDL_GLContext const& currentGLContext;

// Records `context` (made current by its creator) as the engine's context. Recording another
// context than the one recorded starts a new generation; null is the same as clearCurrentGLContext().
void setCurrentGLContext(SDL_GLContext context);
// Forgets the recorded context without deleting it.
void clearCurrentGLContext();
// Deletes the recorded context, if any, and forgets it.
void deleteCurrentGLContext();

// Identifies the recorded context: a new value every time another context is recorded, 0 while none is.
std::uint64_t currentGLContextGeneration();

extern const char* const noGLContextMessage;
extern const char* const staleGLObjectMessage;

// Throws std::runtime_error(noGLContextMessage) when no context is recorded.
void checkGLContext();
