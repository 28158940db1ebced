// Process-wide values set when the library is loaded.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/globals.h"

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
