// Sprite-sheet text: one rect a line.
#include <gtest/gtest.h>

#include "temp_dir.h"
#include "units/SpriteSheet.h"

TEST(SpriteSheet, Lines) {
    struct Case {
        const char* line;
        SpriteRect rect;
    } cases[] = {
        {"0,0,32,32,16,30", {0, 0, 32, 32, 16, 30}},
        {"1,2,3,4", {1, 2, 3, 4, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0}},
        {" #1,2", {0, 0, 0, 0, 0, 0}},
        {"  5 \t6,,7 , 8\r", {5, 6, 7, 8, 0, 0}},
        {"-40,+2,-3,4,5,6 and more", {-40, 2, -3, 4, 5, 6}},
        {"1,2,x,4,5,6", {1, 2, 0, 0, 0, 0}},
        {"1,2,3x,4,5,6", {1, 2, 3, 0, 0, 0}},
        {"1.5,2", {1, 0, 0, 0, 0, 0}},
        {"2147483647,-2147483648,1", {2147483647, -2147483647 - 1, 1, 0, 0, 0}},
        {"7,2147483648,1", {7, 0, 0, 0, 0, 0}},
        {"99999999999999999999999999999,1", {0, 0, 0, 0, 0, 0}},
        {"- 1,2", {0, 0, 0, 0, 0, 0}},
        {"1,2,3,4,5,6,7,8", {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseSpriteSheetLine(c.line), c.rect) << '"' << c.line << '"';
}

TEST(SpriteSheet, CommentsAndLineEnds) {
    struct Case {
        std::string text;
        size_t count;
    } cases[] = {
        {"", 0},
        {"\n", 1},
        {"# comment\n0,0,32,32,16,30\n\n", 2},
        {"1,1,1,1,1,1", 1},
        {"1,1,1,1,1,1\r\n2,2,2,2,2,2\r\n", 2},
        {"#a\n#b\n#", 0},
        {std::string("1,2\0junk\n3,4\n", 13), 2},
    };
    for (const Case& c : cases) {
        std::vector<SpriteRect> rects;
        parseSpriteSheet(c.text, rects);
        EXPECT_EQ(rects.size(), c.count) << '"' << c.text << '"';
    }
    std::vector<SpriteRect> rects;
    parseSpriteSheet("# c\n0,0,32,32,16,30\n\n1,2,3,4\r\n", rects);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], (SpriteRect{0, 0, 32, 32, 16, 30}));
    EXPECT_EQ(rects[1], SpriteRect{});
    EXPECT_EQ(rects[2], (SpriteRect{1, 2, 3, 4, 0, 0}));
}

TEST(SpriteSheet, Files) {
    TempDir dir;
    const std::string path = dir.write("sheet.txt", std::string("#x\n1,2,3,4,5,6\n"));
    std::vector<SpriteRect> rects = {SpriteRect{9, 9, 9, 9, 9, 9}};
    EXPECT_TRUE(readSpriteSheet(path, rects));
    ASSERT_EQ(rects.size(), 2u);  // appended
    EXPECT_EQ(rects[1], (SpriteRect{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(readSpriteSheet(dir.file("missing.txt"), rects));
    EXPECT_FALSE(readSpriteSheet(dir.path(), rects));  // a folder opens, but holds no sheet
    EXPECT_EQ(rects.size(), 2u);
}
