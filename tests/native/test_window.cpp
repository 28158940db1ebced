// Windows run one after another in one process: each draws its scene onto itself, and the
// context of a finished run is deleted, not leaked.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <dlfcn.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/Context.h"
#include "engine/GLContext.h"
#include "engine/Window.h"
#include "enrolling.h"
#include "error_text.h"

namespace {

using TestWindow = Enrolling<Window>;

// Clears the scene green and leaves red as the clear colour: the window shows green only
// when the scene picture is drawn over its own clear.
struct Painter : Component {
    using Component::Component;
    std::function<void(int frame)> onUpdate;
    int frames = 0;
    void updateVisuals(int, Camera&) override {
        if (onUpdate) onUpdate(frames);
        ++frames;
    }
    void render(Camera&) override {
        glClearColor(0.f, 1.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(1.f, 0.f, 0.f, 1.f);
    }
};

std::array<unsigned char, 4> windowPixel(int x, int y) {
    std::array<unsigned char, 4> p{};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

const std::array<unsigned char, 4> green{0, 255, 0, 255};

// Whether EGL still knows a context (SDL's offscreen driver runs on EGL).
struct Egl {
    using QueryContext = unsigned (*)(void*, void*, int, int*);
    using GetCurrentDisplay = void* (*)();
    void* lib = dlopen("libEGL.so.1", RTLD_NOW);
    QueryContext query = lib ? reinterpret_cast<QueryContext>(dlsym(lib, "eglQueryContext")) : nullptr;
    GetCurrentDisplay display = lib ? reinterpret_cast<GetCurrentDisplay>(dlsym(lib, "eglGetCurrentDisplay")) : nullptr;
    bool alive(void* dpy, void* ctx) const {
        int value = 0;
        return query(dpy, ctx, 0x3028 /* EGL_CONFIG_ID */, &value) != 0;
    }
};

std::shared_ptr<TestWindow> makeWindow() {
    return std::make_shared<TestWindow>(glm::ivec4(SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 48, 32), 0u);
}

} // namespace

TEST(Window, SecondWindowAfterARunDrawsItsScene) {
    Context context;
    std::array<unsigned char, 4> first{}, second{};
    std::shared_ptr<Camera> oldCamera;
    {
        auto w = makeWindow();
        auto painter = std::make_shared<Painter>(w);
        w->enrol(painter);
        painter->onUpdate = [&](int frame) {
            if (frame == 2) {
                first = windowPixel(10, 10);
                w->close();
            }
        };
        w->run(-1);
        oldCamera = w->camera;
    }
    EXPECT_EQ(first, green);
    EXPECT_EQ(currentGLContext, nullptr);

    auto w2 = makeWindow();
    auto painter = std::make_shared<Painter>(w2);
    painter->onUpdate = [&](int frame) {
        // The old window's targets go now, in the middle of this window's run: their names
        // belong to the deleted context and must not touch this one's.
        if (frame == 1) oldCamera.reset();
        if (frame == 3) {
            second = windowPixel(47, 31);
            w2->close();
        }
    };
    w2->enrol(painter);
    w2->run(-1);
    EXPECT_EQ(second, green);
}

TEST(Window, FinishedRunDeletesItsContext) {
    Egl egl;
    if (!egl.query || !egl.display) GTEST_SKIP() << "no EGL";
    Context context;
    // SDL lets EGL go (and every context with it) when its last GL window goes: another
    // window keeps it, as the GLX driver would keep a context that nobody deletes.
    SDL_Window* keeper = SDL_CreateWindow("keeper", 0, 0, 8, 8, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(keeper, nullptr);
    auto w = makeWindow();
    void* ctx = currentGLContext;
    void* dpy = egl.display();
    ASSERT_NE(dpy, nullptr);
    ASSERT_TRUE(egl.alive(dpy, ctx));
    w->run(0);
    EXPECT_EQ(currentGLContext, nullptr);
    EXPECT_FALSE(egl.alive(dpy, ctx)) << "the context of the finished run was kept";
    EXPECT_FALSE(w->isOpen());
    SDL_DestroyWindow(keeper);
}

TEST(Window, ExceptionFromAHookClosesTheWindow) {
    Context context;
    auto w = makeWindow();
    auto painter = std::make_shared<Painter>(w);
    painter->onUpdate = [&](int) { throw std::runtime_error("hook failed"); };
    w->enrol(painter);
    EXPECT_THROW(w->run(-1), std::runtime_error);
    EXPECT_FALSE(w->running);
    EXPECT_FALSE(w->isOpen());
    EXPECT_EQ(currentGLContext, nullptr);
}

namespace {

// Records whether its window still had its SDL window and GL context when its run ended.
struct RunEndWitness : Painter {
    using Painter::Painter;
    std::vector<bool> drawableAtEnd;
    void runEnded() noexcept override {
        std::shared_ptr<Window> w = getWindow();
        drawableAtEnd.push_back(w && w->isOpen() && currentGLContext != nullptr);
    }
};

} // namespace

// The components hear once that the run ends, whatever ends it, while the window is still whole;
// one made in the last frame, still pending, too.
TEST(Window, EveryComponentHearsTheRunEndOnceHoweverItEnds) {
    struct Case {
        const char* name;
        std::function<void(Window& w, int frame)> onUpdate;
        int32_t steps;
        bool throws;
    };
    const Case cases[] = {
        {"run(0) returns", nullptr, 0, false},
        {"run(n) returns", nullptr, 3, false},
        {"close()", [](Window& w, int frame) { if (frame == 2) w.close(); }, -1, false},
        {"a hook throws", [](Window&, int frame) { if (frame == 2) throw std::runtime_error("hook failed"); }, -1, true},
    };
    Context context;
    for (const Case& c : cases) {
        auto w = makeWindow();
        auto first = std::make_shared<RunEndWitness>(w);
        auto later = std::make_shared<RunEndWitness>(w);
        first->onUpdate = [&](int frame) {
            if (frame == 0) w->enrol(later);
            if (c.onUpdate) c.onUpdate(*w, frame);
        };
        w->enrol(first);
        if (c.throws) EXPECT_THROW(w->run(c.steps), std::runtime_error) << c.name;
        else w->run(c.steps);
        EXPECT_EQ(first->drawableAtEnd, std::vector<bool>{true}) << c.name;
        EXPECT_EQ(later->drawableAtEnd, std::vector<bool>(c.steps == 0 ? 0 : 1, true)) << c.name;
    }
}

TEST(Window, DriverVersionIsComparedAsText) {
    const std::string tooOld =
        "\nThe requested OpenGL version is unavailable: Requested 3.3 and got %s\nPlease check your graphics drivers";
    struct Case {
        const char* version;
        bool passes;
    };
    for (const Case& c : {Case{"4.6.0 NVIDIA 535.54", true}, Case{"3.3.0 Mesa", true}, Case{"3.3", true},
                          Case{"4.5 (Core Profile) Mesa 22.3.6", true}, Case{"3.1 Mesa", false},
                          Case{"2.1 Mesa", false}, Case{"3.10", false}, Case{"", false}}) {
        const std::string error = errorOf([&] { checkOpenGLVersion(c.version); });
        std::string expected;
        if (!c.passes) {
            expected = tooOld;
            expected.replace(expected.find("%s"), 2, c.version);
        }
        EXPECT_EQ(error, expected) << c.version;
    }
    EXPECT_EQ(errorOf([] { checkOpenGLVersion(nullptr); }), "OpenGL was not loaded properly, unable to get version");
}
