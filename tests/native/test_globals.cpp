// Process-wide values set when the library is loaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "core/globals.h"
#include "engine/Program.h"
#include "error_text.h"
#include "units/SLPPalette.h"

TEST(LoadTimeGlobals, TextsAndEmptyPaletteTable) {
    EXPECT_EQ(glslVersionHeader, "#version 330\n");
    EXPECT_EQ(glslVersionHeader.size(), 13u);
    EXPECT_EQ(assetPathSeparator, ":");
    EXPECT_TRUE(slpPalettes.empty());
}

TEST(LoadTimeGlobals, EventTypesAreSdlsFirstUserTypesInOrder) {
    // Each test runs in a process of its own, where nothing registered user events before.
    const Uint32 types[] = {EVENT_CLICK,      EVENT_LONG_CLICK_BEGIN, EVENT_LONG_CLICK_MOTION, EVENT_LONG_CLICK_END,
                            EVENT_DRAG_BEGIN, EVENT_DRAG_MOTION,      EVENT_DRAG_END};
    for (Uint32 i = 0; i < 7; ++i) EXPECT_EQ(types[i], Uint32(SDL_USEREVENT) + i) << i;
    EXPECT_NO_THROW(checkEventTypesRegistered());
    // SDL was never started for this.
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

TEST(LoadTimeGlobals, ShadersAndPalettesNameTheMissingResourceRootAlike) {
    ::unsetenv("QUARN_SOURCE_PATH");
    const std::string text = errorOf(resourceRoot);
    EXPECT_NE(text.find("QUARN_SOURCE_PATH"), std::string::npos) << text;
    EXPECT_EQ(errorOf([] { shaderFilePath("2D_shaders/2D.vert"); }), text);
    EXPECT_EQ(errorOf(fillSLPPalettes), text);
    EXPECT_THROW(resourceRoot(), std::logic_error);
    ::setenv("QUARN_SOURCE_PATH", "/root/of", 1);
    EXPECT_EQ(resourceRoot(), "/root/of");
}
