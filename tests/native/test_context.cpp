// Start and stop of SDL by Context.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/Context.h"

// SDL_WasInit(0) returns the set of every running subsystem, so 0 after the block means the
// destructor stopped all of them, not only video.
TEST(Context, StartsVideoAndStopsEverything) {
    {
        Context context;
        EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
        EXPECT_STREQ(SDL_GetHint("SDL_WINDOWS_DPI_AWARENESS"), "permonitorv2");
    }
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

// A starter returning 0 counts as a failed image start: the constructor must throw and undo the
// SDL start it made before the exception leaves.
TEST(Context, FailedImageStartLeavesNoSDLRunning) {
    try {
        Context context([](int) { return 0; });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("SDL_image could not initialize! ", 0), 0u) << e.what();
    }
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

// The failing Context must leave SDL running here, because the first Context still holds it.
TEST(Context, FailedImageStartKeepsAnotherContextRunning) {
    Context first;
    EXPECT_THROW(Context([](int) { return 0; }), std::runtime_error);
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// An unknown driver name makes the video start fail; the message must hold more than the prefix
// alone.
TEST(Context, FailedVideoStart) {
    SDL_setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    try {
        Context context;
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("SDL could not initialize! ", 0), 0u) << e.what();
        EXPECT_GT(std::string(e.what()).size(), std::string("SDL could not initialize! ").size());
    }
}

// runBegins and runEnds bracket a run: deleting the last Context inside one only marks
// deletedDuringRun and keeps SDL and its session number; runEnds then stops SDL, unless a Context
// made in the meantime still wants it.
TEST(Context, DeletedDuringARunStopsSDLWhenTheRunEnds) {
    for (bool madeAgain : {false, true}) {
        auto context = std::make_unique<Context>();
        const uint64_t session = Context::sdlSession();
        Context::runBegins();
        context.reset();
        EXPECT_TRUE(Context::deletedDuringRun());
        EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "stopped under the running window";
        EXPECT_EQ(Context::sdlSession(), session);
        std::unique_ptr<Context> again;
        if (madeAgain) again = std::make_unique<Context>();
        Context::runEnds();
        EXPECT_FALSE(Context::deletedDuringRun());
        // A Context made in between wants SDL: the stop is dropped.
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO) != 0, madeAgain) << madeAgain;
        EXPECT_EQ(Context::sdlSession() == session, madeAgain) << madeAgain;
    }
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

// Both deletion orders are tried: SDL stops only with the last Context, and the session number
// changes once it has stopped.
TEST(Context, SDLRunsUntilTheLastContextGoes) {
    for (bool firstGoesFirst : {true, false}) {
        auto first = std::make_unique<Context>();
        auto second = std::make_unique<Context>();
        const uint64_t session = Context::sdlSession();
        EXPECT_EQ(Context::liveCount(), 2);
        (firstGoesFirst ? first : second).reset();
        EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << firstGoesFirst;
        EXPECT_EQ(Context::sdlSession(), session);
        (firstGoesFirst ? second : first).reset();
        EXPECT_EQ(SDL_WasInit(0), 0u) << firstGoesFirst;
        EXPECT_NE(Context::sdlSession(), session);
        EXPECT_EQ(Context::liveCount(), 0);
    }
}

// With another Context alive, the deletion does not count as one during the run, so runEnds stops
// nothing.
TEST(Context, OneOfTwoDeletedDuringARunLeavesTheRunGoing) {
    auto first = std::make_unique<Context>();
    auto second = std::make_unique<Context>();
    Context::runBegins();
    first.reset();
    EXPECT_FALSE(Context::deletedDuringRun());
    Context::runEnds();
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    second.reset();
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

// While no SDL is started, the thread id is the default-constructed one, which stands for no
// thread.
TEST(Context, RecordsTheThreadThatStartedSDL) {
    EXPECT_EQ(Context::sdlThread(), std::thread::id());
    {
        Context context;
        EXPECT_EQ(Context::sdlThread(), std::this_thread::get_id());
    }
    EXPECT_EQ(Context::sdlThread(), std::thread::id());
}
