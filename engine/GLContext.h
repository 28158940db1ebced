#pragma once
// The process-wide OpenGL context, the thread it is current on, and the generation count that ties
// GL names to it.
#include <SDL.h>
#include <sys/types.h>

#include <cstdint>

// The one OpenGL context of the engine; null while no window provides one.
// Read it freely; change it only through the functions below, which keep the generation count
// that GL objects use to tell whether their names still belong to the recorded context.
extern SDL_GLContext const& currentGLContext;

// Records `context` (made current by its creator on the calling thread) as the engine's context,
// owned by that thread. Recording another context than the one recorded starts a new generation;
// null is the same as clearCurrentGLContext().
void setCurrentGLContext(SDL_GLContext context);
// Forgets the recorded context without deleting it.
void clearCurrentGLContext();
// Deletes the recorded context, if any, and forgets it.
void deleteCurrentGLContext();

// Identifies the recorded context: a new value every time another context is recorded, 0 while none is.
std::uint64_t currentGLContextGeneration();

// True on the thread that recorded the context (on any thread while none is recorded), in the
// process that recorded it: a forked child has a copy of the context but none of the driver's threads.
bool onGLContextThread();

// The calling process's id, as getpid() gives it; read without a system call, it stays right in a
// forked child.
pid_t thisProcess();

// GL_MAX_TEXTURE_SIZE of the recorded context, read once on its thread when it was recorded; 0 while
// none is recorded.
int currentGLMaxTextureSize();

extern const char* const noGLContextMessage;
extern const char* const staleGLObjectMessage;
extern const char* const otherThreadGLMessage;
extern const char* const forkedChildVideoMessage;

// Throws std::runtime_error(noGLContextMessage) when no context is recorded,
// std::runtime_error(forkedChildVideoMessage) in a process forked from the one that recorded it, and
// std::runtime_error(otherThreadGLMessage) on a thread other than the one it is current on.
void checkGLContext();

// Drops the errors that earlier GL calls left, so that the next check sees only the calls after it.
void clearGLErrors();
// ut::OutOfMemory saying `what` when a GL call since clearGLErrors ran out of memory.
void throwIfGLOutOfMemory(const char* what);

// GL state between draws is the window's baseline: no program, vertex array, array or element
// buffer, 2D or array texture (unit 0) or framebuffer bound; blending and polygon offset off,
// polygons filled, depth testing on, unpack row length 0. The viewport and the unpack alignment
// are not fixed (the camera sets the one): they stay as they were. Whatever changes a part of it
// (a draw, an upload, a read-back) gives the part back before it returns, also on the way out by
// an exception, through a glstate::ResetOnExit that names the parts it changes.
namespace glstate {

enum Part : unsigned {
    Program = 1u << 0,
    VertexArray = 1u << 1,
    ArrayBuffer = 1u << 2,
    ElementBuffer = 1u << 3,
    Texture2D = 1u << 4,
    TextureArray = 1u << 5,
    Framebuffer = 1u << 6,
    Blend = 1u << 7,
    PolygonOffset = 1u << 8,
    PolygonMode = 1u << 9,
    DepthTest = 1u << 10,
    UnpackRowLength = 1u << 11,
    Viewport = 1u << 12,         // given back as it was when named
    UnpackAlignment = 1u << 13,  // given back as it was when named
};

// Gives the parts named (an | of Part) back to the baseline when the scope ends.
class ResetOnExit {
public:
    explicit ResetOnExit(unsigned parts);
    ~ResetOnExit();
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

    // For parts a scope changes only on some paths.
    void add(unsigned more);

private:
    unsigned parts = 0;
    int viewport[4] = {0, 0, 0, 0};
    int unpackAlignment = 4;
};

} // namespace glstate
