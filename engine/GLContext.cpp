/*
 * Records the one engine GL context together with the thread and process that recorded it, and a
 * generation number that changes whenever a different context is recorded. setCurrentGLContext,
 * clearCurrentGLContext and deleteCurrentGLContext are the only writers of that state;
 * checkGLContext, onGLContextThread and the getters read it for GL objects and other callers. A
 * fork handler keeps a cached process id current in children, so a forked child is told apart from
 * the recording process without a system call. The file also holds the ResetOnExit guard that
 * gives named GL state back, and helpers that drain glGetError.
 */
#include "engine/GLContext.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <pthread.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "engine/ut.h"

namespace {
SDL_GLContext recordedContext = nullptr;
std::thread::id recordedThread;
pid_t recordedProcess = 0;
// 0 means no context is recorded. lastGeneration only grows, so recording A gives 1, clearing
// gives 0, and recording A again gives 2: objects made under 1 stay stale.
std::uint64_t recordedGeneration = 0;
std::uint64_t lastGeneration = 0;
GLint recordedMaxTextureSize = 0;
} // namespace

// A reference to the file-static pointer, so readers see every change while only the functions
// below can write it.
SDL_GLContext const& currentGLContext = recordedContext;

const char* const noGLContextMessage =
    "Trying to access OpenGL functions without having a valid gl context. Please create a Window.";
const char* const staleGLObjectMessage =
    "Trying to use an OpenGL object made with a gl context that is no longer in use. "
    "Please create it again after creating the Window.";
const char* const otherThreadGLMessage =
    "Trying to access OpenGL functions from a thread other than the one that made the window: the gl context "
    "is current on that thread alone. Make this call from the thread that made the Context and the Window.";

const char* const forkedChildVideoMessage =
    "This process was forked from the one that started SDL: a forked child can't use the parent's video. Its "
    "windows, OpenGL context and the driver's threads stay the parent's, and drawing with them would hang the "
    "child. Make windows and draw in the parent, or start the child with an os.exec*() call (multiprocessing's "
    "\"spawn\" start method) and a Context of its own";

namespace {

// Set during static initialisation; in a child, forkedChild replaces it before any code of the
// child runs.
pid_t processId = ::getpid();

// Runs in the child of every fork() (os.fork() included), on its one thread.
void forkedChild() noexcept { processId = ::getpid(); }

[[maybe_unused]] const int forkHandler = ::pthread_atfork(nullptr, nullptr, forkedChild);

} // namespace

pid_t thisProcess() { return processId; }

void setCurrentGLContext(SDL_GLContext context) {
    if (!context) {
        clearCurrentGLContext();
        return;
    }
    // Thread and process are taken even when the same context is recorded again, which moves
    // ownership to the caller's thread without starting a new generation.
    recordedThread = std::this_thread::get_id();
    recordedProcess = thisProcess();
    if (context == recordedContext) return;
    recordedContext = context;
    recordedGeneration = ++lastGeneration;
    // Read here, where the context is current: a reader on another thread makes no GL call.
    recordedMaxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &recordedMaxTextureSize);
}

void clearCurrentGLContext() {
    recordedContext = nullptr;
    recordedGeneration = 0;
    recordedThread = std::thread::id();
    recordedMaxTextureSize = 0;
}

void deleteCurrentGLContext() {
    // A forked child's copy is the parent's to delete.
    if (recordedContext && recordedProcess == thisProcess()) SDL_GL_DeleteContext(recordedContext);
    clearCurrentGLContext();
}

std::uint64_t currentGLContextGeneration() { return recordedGeneration; }

bool onGLContextThread() {
    // With nothing recorded any thread passes; otherwise both the thread and the process must
    // match.
    return !recordedContext || (recordedThread == std::this_thread::get_id() && recordedProcess == thisProcess());
}

int currentGLMaxTextureSize() { return recordedMaxTextureSize; }

void checkGLContext() {
    if (!recordedContext) throw std::runtime_error(noGLContextMessage);
    // The process is checked before the thread, so a forked child gets the fork message whatever
    // its thread id is.
    if (recordedProcess != thisProcess()) throw std::runtime_error(forkedChildVideoMessage);
    if (recordedThread != std::this_thread::get_id()) throw std::runtime_error(otherThreadGLMessage);
}

namespace glstate {

ResetOnExit::ResetOnExit(unsigned parts) { add(parts); }

void ResetOnExit::add(unsigned more) {
    // Only parts not named yet are captured: naming Viewport again after the scope changed it
    // keeps the viewport saved first.
    const unsigned added = more & ~parts;
    if (added & Viewport) glGetIntegerv(GL_VIEWPORT, viewport);
    if (added & UnpackAlignment) glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    parts |= more;
}

// Parts go back to the fixed baseline, not to what they were, except the viewport and unpack
// alignment, which go back to the values saved in add().
ResetOnExit::~ResetOnExit() {
    if (parts & Texture2D) glBindTexture(GL_TEXTURE_2D, 0);
    if (parts & TextureArray) glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    if (parts & UnpackRowLength) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (parts & UnpackAlignment) glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    if (parts & PolygonMode) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (parts & PolygonOffset) glDisable(GL_POLYGON_OFFSET_FILL);
    if (parts & Blend) glDisable(GL_BLEND);
    if (parts & DepthTest) glEnable(GL_DEPTH_TEST);
    if (parts & Framebuffer) glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (parts & Viewport) glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // The vertex array before the element buffer: the array keeps the one it was drawn with.
    if (parts & VertexArray) glBindVertexArray(0);
    if (parts & ElementBuffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (parts & ArrayBuffer) glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (parts & Program) glUseProgram(0);
}

} // namespace glstate

void clearGLErrors() {
    // GL keeps one flag for each kind of error; a context that was lost reports one for ever.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

void throwIfGLOutOfMemory(const char* what) {
    bool outOfMemory = false;
    // Drains every pending flag (up to 16), discarding other errors too, and remembers whether any
    // of them was GL_OUT_OF_MEMORY.
    for (GLenum error = glGetError(), i = 0; error != GL_NO_ERROR && i < 16; error = glGetError(), ++i)
        outOfMemory = outOfMemory || error == GL_OUT_OF_MEMORY;
    if (outOfMemory) throw ut::OutOfMemory(std::string("Out of memory for ") + what);
}
