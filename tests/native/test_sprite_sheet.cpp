// Sprite-sheet text: one rect a line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <string>
#include <vector>

#include "gl_test_context.h"
#include "log_capture.h"
#include "png_writer.h"
#include "temp_dir.h"
#include "units/AnimatedUnitAsset.h"
#include "units/SpriteSheet.h"
#include "units/UnitAsset.h"

// parseSpriteSheetLine reads up to six signed int32 fields split by commas and whitespace, and
// skips empty fields, so "6,,7" gives 6 then 7. A field keeps its leading digits and then reading
// stops for good. "3x" keeps 3 and zeroes what follows. "x", "- 1" and a value past int32 give 0
// there, and "1.5" keeps 1. Text after the sixth field is ignored. '#' marks a comment only at the
// start of a line, so " #1,2" is all zeros.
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

// Each line gives one rect unless it starts with '#'. An empty line is a rect of zeros, so "\n"
// counts 1. A final line end closes the last line without opening another. CRLF is one line end,
// and a last comment without a line end still counts as a comment.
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
    // The comment is skipped and the empty line becomes rects[1] of zeros. "1,2,3,4\r" loses its
    // CR and leaves both anchors at 0.
    parseSpriteSheet("# c\n0,0,32,32,16,30\n\n1,2,3,4\r\n", rects);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], (SpriteRect{0, 0, 32, 32, 16, 30}));
    EXPECT_EQ(rects[1], SpriteRect{});
    EXPECT_EQ(rects[2], (SpriteRect{1, 2, 3, 4, 0, 0}));
}

TEST(SpriteSheet, Files) {
    TempDir dir;
    const std::string path = dir.write("sheet.txt", std::string("#x\n1,2,3,4,5,6\n"));
    // readSpriteSheet appends, so the rect of nines stays at index 0 and the file's one rect
    // follows it.
    std::vector<SpriteRect> rects = {SpriteRect{9, 9, 9, 9, 9, 9}};
    EXPECT_TRUE(readSpriteSheet(path, rects));
    ASSERT_EQ(rects.size(), 2u);  // appended
    EXPECT_EQ(rects[1], (SpriteRect{1, 2, 3, 4, 5, 6}));
    // Both failing reads return false without appending, so the size stays 2.
    EXPECT_FALSE(readSpriteSheet(dir.file("missing.txt"), rects));
    EXPECT_FALSE(readSpriteSheet(dir.path(), rects));  // a folder opens, but holds no sheet
    EXPECT_EQ(rects.size(), 2u);
}

// What is no sheet is refused as a sheet that can't be opened, and nothing blocks: a FIFO without
// writer blocked the load for good, /dev/zero and a sheet that keeps growing were read until memory
// ran out.
TEST(SpriteSheet, FilesThatAreNoSheetAppendNothing) {
    ::alarm(20);  // a read that blocks fails the test
    TempDir dir;
    const std::string fifo = dir.file("fifo.rects"), zero = dir.file("zero.rects");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    const std::string huge = dir.write("huge.rects", std::string());
    // 16LL << 20 is 16777216, so the file is 16777217 bytes, one past the limit. truncate makes it
    // without writing that many bytes.
    ASSERT_EQ(::truncate(huge.c_str(), (16LL << 20) + 1), 0);
    // Each path must return false, keep the vector at its one earlier rect and record no rect in
    // the notes.
    for (const std::string& path : {fifo, zero, std::string("/dev/zero"), std::string("/dev/urandom"), huge,
                                    std::string("/proc/self/pagemap")}) {
        std::vector<SpriteRect> rects = {SpriteRect{1, 2, 3, 4, 5, 6}};
        SpriteSheetNotes notes;
        EXPECT_FALSE(readSpriteSheet(path, rects, &notes)) << path;
        EXPECT_EQ(rects.size(), 1u) << path;
        EXPECT_EQ(notes.rectCount(), 0u) << path;
    }
    ::alarm(0);
}

// A sheet read in pieces, as a file is, gives the rects and the notes of the whole text, wherever
// the pieces end: in a number, between the two bytes of a CRLF, in a long line or a comment.
TEST(SpriteSheet, PiecesReadAsTheWholeText) {
    // These texts put the break points where a piece may split them: a CRLF, int32's lowest value,
    // a sign, a decimal point, a last line without a line end, 150 spaces, a 70-byte comment,
    // empty fields and numbers just past int32.
    const std::string texts[] = {
        "# x, y, w, h, ax, ay\n0,0,32,32,16,30\n\n1,2,3,4\r\n-2147483648,+7,1.5\n#c\n#d\n 9 8 7 6 5 4 3",
        std::string(150, ' ') + "12," + std::string(100, 'z') + "\n" + std::string(70, '#') + "\n,,,\n",
        "2147483648\n21474836470\n-2147483649\n99,\n#\n\n\n",
    };
    for (const std::string& text : texts) {
        std::vector<SpriteRect> whole;
        SpriteSheetNotes wholeNotes;
        parseSpriteSheet(text, whole, &wholeNotes);
        // Every piece length from 1 byte to the whole text is tried. The last piece of a pass may
        // be shorter, hence std::min.
        for (size_t piece = 1; piece <= text.size(); ++piece) {
            std::vector<SpriteRect> rects;
            SpriteSheetNotes notes;
            // The parser appends into rects and notes. finish() comes once, after the last feed,
            // before the result is compared with parseSpriteSheet's.
            SpriteSheetParser parser(rects, &notes);
            for (size_t at = 0; at < text.size(); at += piece) parser.feed(text.data() + at, std::min(piece, text.size() - at));
            parser.finish();
            ASSERT_EQ(rects, whole) << piece;
            ASSERT_EQ(notes.shortRects, wholeNotes.shortRects) << piece;
            ASSERT_EQ(notes.commentsBefore, wholeNotes.commentsBefore) << piece;
            ASSERT_EQ(notes.shortLines.size(), wholeNotes.shortLines.size()) << piece;
            for (size_t i = 0; i < notes.shortLines.size(); ++i) {
                EXPECT_EQ(notes.shortLines[i].number, wholeNotes.shortLines[i].number) << piece;
                EXPECT_EQ(notes.shortLines[i].shown, wholeNotes.shortLines[i].shown) << piece;
                EXPECT_EQ(notes.shortLines[i].fieldsRead, wholeNotes.shortLines[i].fieldsRead) << piece;
            }
        }
    }
    std::vector<SpriteRect> rects;
    parseSpriteSheet(texts[0], rects);
    // Traced: "+7" reads as 7, "1.5" keeps 1 and stops, and the seventh field of the last line is
    // dropped.
    EXPECT_EQ(rects, (std::vector<SpriteRect>{{0, 0, 32, 32, 16, 30}, {}, {1, 2, 3, 4, 0, 0}, {-2147483647 - 1, 7, 1, 0, 0, 0},
                                              {9, 8, 7, 6, 5, 4}}));
}

// The notes hold what the warnings show and a bit a rect: ten short lines of at most 60
// characters and "...", however many and long the lines, and lines counted past the comments.
TEST(SpriteSheet, NotesKeepWhatTheWarningsShow) {
    std::string text = "#head\n#more\n";
    for (int i = 0; i < 100; ++i) text += std::string(10000, '7') + "x\n#between\n";
    std::vector<SpriteRect> rects;
    SpriteSheetNotes notes;
    parseSpriteSheet(text, rects, &notes);
    ASSERT_EQ(rects.size(), 100u);
    EXPECT_EQ(rects[0], SpriteRect{});  // 10,000 digits: past int32
    ASSERT_EQ(notes.shortLines.size(), maxSpriteSheetWarnings);
    // Each shown text is the first 60 bytes of its line plus "...".
    for (const auto& line : notes.shortLines) EXPECT_EQ(line.shown, std::string(60, '7') + "...");
    EXPECT_EQ(notes.shortLines[9].number, 21u);
    EXPECT_EQ(notes.lineOf(0), 3u);
    EXPECT_EQ(notes.lineOf(1), 5u);
    EXPECT_EQ(notes.lineOf(99), 201u);
    // The 100 runs are the two head comments before rect 0 and one "#between" before each of rects
    // 1 to 99. The "#between" after the last rect adds none.
    EXPECT_EQ(notes.commentsBefore.size(), 100u);  // one entry a run of comments before a rect
    // The arguments after the notes are the image's 8 x 8 size. The 100 read warnings become ten
    // lines and a summary counting the other 90.
    const std::vector<std::string> warnings = spriteSheetWarnings("s", "i", rects, notes, 8, 8);
    ASSERT_EQ(warnings.size(), maxSpriteSheetWarnings + 1);
    EXPECT_EQ(warnings[1], "Sprite sheet \"s\" line 5 (\"" + std::string(60, '7') +
                               "...\"): x can't be read, so the rect is 0, 0, 0, 0, 0, 0");
    EXPECT_EQ(warnings.back(), "Sprite sheet \"s\": 90 more lines with warnings");
}

// Sheets of a game loaded into an asset: the rects are what the format gives, and each line it
// reads as zeros, each rect beside the 64 x 48 image and a sheet without rects get a warning that
// names the sheet and the line. In the texts, SHEET and IMAGE stand for the two paths.
TEST(SpriteSheet, WarningsNameTheSheetAndTheLine) {
    // A layer without rects draws nothing.
    const std::string noSprite = "the layer of \"IMAGE\" holds no sprite, so units on that layer show nothing";
    struct Case {
        const char* name;
        std::string text;
        std::vector<SpriteRect> rects;
        std::vector<std::string> warnings;
    };
    const std::string outside = "reaches outside the image \"IMAGE\" (64 x 48 texels)";
    std::string manyEmpty(15, '\n');
    std::vector<std::string> tenEmpty;
    for (int line = 1; line <= 10; ++line)
        tenEmpty.push_back("SHEET line " + std::to_string(line) + " (\"\"): x can't be read, so the rect is 0, 0, 0, 0, 0, 0");
    tenEmpty.push_back("SHEET: 5 more lines with warnings");
    // Against the 64 x 48 image, a negative width reaches left from x. So 64,0,-64,48 spans 0 to
    // 64 and passes, while 8,0,-16,8 spans -8 to 8 and is warned. 100,100,0,0 is warned despite
    // its zero size, and 2147483647 + 2147483647 does not wrap into range. In the control-byte
    // case the 60-byte cut counts bytes of the line: 1, tab, 2 and NUL are four bytes, shown as
    // \x09 and \x00, and 56 z follow.
    const Case cases[] = {
        {"whole lines", "# x, y, width, height, anchorX, anchorY\n0,0,32,24,16,24\n32 0 32 24 16 24\n",
         {{0, 0, 32, 24, 16, 24}, {32, 0, 32, 24, 16, 24}}, {}},
        {"more than six fields", "0,0,8,8,4,8 idle\n0,0,8,8,4,8,9\n", {{0, 0, 8, 8, 4, 8}, {0, 0, 8, 8, 4, 8}}, {}},
        {"an empty line", "# c\n0,0,32,32,16,30\n\n",
         {{0, 0, 32, 32, 16, 30}, {}},
         {"SHEET line 3 (\"\"): x can't be read, so the rect is 0, 0, 0, 0, 0, 0"}},
        {"four fields", "1,2,3,4\n", {{1, 2, 3, 4, 0, 0}},
         {"SHEET line 1 (\"1,2,3,4\"): anchorX can't be read, so the rect is 1, 2, 3, 4, 0, 0"}},
        {"five fields", "1,2,3,4,5", {{1, 2, 3, 4, 5, 0}},
         {"SHEET line 1 (\"1,2,3,4,5\"): anchorY can't be read, so the rect is 1, 2, 3, 4, 5, 0"}},
        {"a word", "0,0,8,8,4,8\n1,2,x,4,5,6\n", {{0, 0, 8, 8, 4, 8}, {1, 2, 0, 0, 0, 0}},
         {"SHEET line 2 (\"1,2,x,4,5,6\"): width can't be read, so the rect is 1, 2, 0, 0, 0, 0"}},
        {"a decimal point", "1.5,2,3,4,5,6", {{1, 0, 0, 0, 0, 0}},
         {"SHEET line 1 (\"1.5,2,3,4,5,6\"): y can't be read, so the rect is 1, 0, 0, 0, 0, 0"}},
        {"a number past int32", "7,2147483648,1,1,1,1", {{7, 0, 0, 0, 0, 0}},
         {"SHEET line 1 (\"7,2147483648,1,1,1,1\"): y can't be read, so the rect is 7, 0, 0, 0, 0, 0"}},
        {"a comment after a space", " # walk", {{}},
         {"SHEET line 1 (\" # walk\"): x can't be read, so the rect is 0, 0, 0, 0, 0, 0"}},
        {"CRLF line ends", "1,2,3,4\r\n0,0,8,8,4,8\r\n", {{1, 2, 3, 4, 0, 0}, {0, 0, 8, 8, 4, 8}},
         {"SHEET line 1 (\"1,2,3,4\"): anchorX can't be read, so the rect is 1, 2, 3, 4, 0, 0"}},
        {"control bytes and a long line", std::string("1\t2\0", 4) + std::string(80, 'z'), {{1, 2, 0, 0, 0, 0}},
         {"SHEET line 1 (\"1\\x092\\x00" + std::string(56, 'z') + "...\"): width can't be read, so the rect is 1, 2, 0, "
          "0, 0, 0"}},
        {"an empty file", "", {}, {"SHEET holds no rect: " + noSprite}},
        {"comments only", "# a\n# b\n", {}, {"SHEET holds no rect: " + noSprite}},
        {"rects beside the image",
         "0,0,64,48,32,48\n60,0,8,8,4,8\n-1,0,8,8,4,8\n0,40,8,9,4,9\n64,0,-64,48,32,48\n8,0,-16,8,0,8\n100,100,0,0,0,0\n",
         {{0, 0, 64, 48, 32, 48}, {60, 0, 8, 8, 4, 8}, {-1, 0, 8, 8, 4, 8}, {0, 40, 8, 9, 4, 9}, {64, 0, -64, 48, 32, 48},
          {8, 0, -16, 8, 0, 8}, {100, 100, 0, 0, 0, 0}},
         {"SHEET line 2: the rect 60, 0, 8, 8 " + outside, "SHEET line 3: the rect -1, 0, 8, 8 " + outside,
          "SHEET line 4: the rect 0, 40, 8, 9 " + outside, "SHEET line 6: the rect 8, 0, -16, 8 " + outside,
          "SHEET line 7: the rect 100, 100, 0, 0 " + outside}},
        {"huge values", "2147483647,0,2147483647,1,0,1\n", {{2147483647, 0, 2147483647, 1, 0, 1}},
         {"SHEET line 1: the rect 2147483647, 0, 2147483647, 1 " + outside}},
        {"many empty lines", manyEmpty, std::vector<SpriteRect>(15), tenEmpty},
    };
    GLTestContext gl;
    TempDir dir;
    std::vector<uint8_t> pixels(64 * 48 * 4, 255);
    const std::string image = dir.file("knight.png");
    testpng::write(image, 64, 48, testpng::RGBA, pixels);
    // named swaps each mark for its text. The search resumes after the inserted text, so a path
    // that itself holds "SHEET" or "IMAGE" is not replaced again.
    auto named = [&](std::string text, const std::string& sheet) {
        for (const auto& [mark, path] : {std::pair<std::string, std::string>{"SHEET", "Sprite sheet \"" + sheet + "\""},
                                         std::pair<std::string, std::string>{"IMAGE", image}})
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + path.size()))
                text.replace(at, mark.size(), path);
        return text;
    };
    for (const Case& c : cases) {
        const std::string sheet = dir.write(std::string(c.name) + ".rects", c.text);
        std::vector<std::string> expected;
        for (const std::string& w : c.warnings) expected.push_back(named(w, sheet));
        // The asset path joins image and sheet with ':', and sprites.at(0) holds the rects of that
        // layer.
        UnitAsset asset(image + ":" + sheet);
        LogCapture log;
        asset.load();
        EXPECT_EQ(asset.sprites.at(0), c.rects) << c.name;
        EXPECT_EQ(log.messages, expected) << c.name;
    }

    // An animation is told of the lines as they are in the file, before its mirrored orientations.
    const std::string walk = dir.write("walk.rects", std::string("0,0,8,8,4,8\n0,0,8,8,4,8\n0,0,8\n0,0,8,8,4,8\n70,0,8,8,4,8\n"));
    AnimatedUnitAsset animation({image + ":" + walk}, {}, {});
    LogCapture log;
    animation.load();
    EXPECT_EQ(animation.sprites.at(0).size(), 8u);
    EXPECT_EQ(animation.sprites[0][2], (SpriteRect{0, 0, 8, 0, 0, 0}));
    EXPECT_EQ(log.messages, std::vector<std::string>({
                                named("SHEET line 3 (\"0,0,8\"): height can't be read, so the rect is 0, 0, 8, 0, 0, 0", walk),
                                named("SHEET line 5: the rect 70, 0, 8, 8 " + outside, walk),
                            }));
}

// A sheet that can't be opened leaves its layer without sprites, and the warning says why and what
// follows: the units on it show nothing.
TEST(SpriteSheet, ASheetThatCannotBeOpenedSaysWhyAndThatUnitsShowNothing) {
    ::alarm(20);  // a read that blocks fails the test
    GLTestContext gl;
    TempDir dir;
    const std::string image = dir.file("unit.png");
    testpng::write(image, 8, 8, testpng::RGBA, std::vector<uint8_t>(8 * 8 * 4, 255));
    const std::string fifo = dir.file("fifo.rects");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir.write("huge.rects", std::string());
    ASSERT_EQ(::truncate(huge.c_str(), (16LL << 20) + 1), 0);
    // Each reason follows "cannot be opened: ". A missing file gives the system error text, while
    // a folder, a file past 16 MiB and a FIFO give the loader's own words.
    const struct {
        const char* kind;
        std::string sheet;
        std::string why;
    } cases[] = {
        {"missing", dir.file("typo.rects"), "No such file or directory"},
        {"a folder", dir.path(), "it is a folder"},
        {"too large", huge, "it is 16777217 bytes, larger than any sprite sheet file (the limit is 16 MiB)"},
        {"no regular file", fifo, "it is no regular file"},
    };
    for (const auto& c : cases) {
        UnitAsset asset(image + ":" + c.sheet);
        LogCapture log;
        asset.load();
        // The load still succeeds with an empty layer 0, and the one warning joins the reason to
        // what it means for the units.
        EXPECT_TRUE(asset.isLoaded()) << c.kind;
        EXPECT_TRUE(asset.sprites.at(0).empty()) << c.kind;
        EXPECT_EQ(log.messages, std::vector<std::string>{"Sprite sheet \"" + c.sheet + "\" cannot be opened: " + c.why +
                                                         "; the layer of \"" + image +
                                                         "\" holds no sprite, so units on that layer show nothing"})
            << c.kind;
    }
    ::alarm(0);
}

// Rects that don't fill five orientations evenly are cut, and the game hears it once per layer.
TEST(SpriteSheet, AnAnimationTellsWhatItsOrientationsLeaveOut) {
    // Rects are shared out as count / 5 frames per orientation, and the remainder is left out. 39
    // gives 7 each with 4 left, 6 gives 1 each with "the last one", and 3 is too few and leaves
    // all out. Counts of 40 and 0, and the single image, give no warning. The .slp path is worded
    // with "frames".
    const struct {
        const char* kind;
        std::string path;
        std::size_t count;
        std::string warning;
    } cases[] = {
        {"five orientations of eight", "walk.png:walk.rects", 40, ""},
        {"one sprite", "walk.png", 1, ""},
        {"no rect", "walk.png:empty.rects", 0, ""},
        {"four lines too many", "walk.png:walk.rects", 39,
         "Animation 2 (\"walk.png:walk.rects\"): 39 sprite lines don't fill 5 orientations evenly: each gets 7 frames, "
         "and the last 4 are left out"},
        {"one line too many", "walk.png:walk.rects", 6,
         "Animation 2 (\"walk.png:walk.rects\"): 6 sprite lines don't fill 5 orientations evenly: each gets 1 frame, "
         "and the last one is left out"},
        {"too few lines", "walk.png:walk.rects", 3,
         "Animation 2 (\"walk.png:walk.rects\"): 3 sprite lines are too few for 5 orientations: all 3 are left out, so "
         "units show nothing in this animation"},
        {"SLP frames", "walk.slp", 42,
         "Animation 2 (\"walk.slp\"): 42 frames don't fill 5 orientations evenly: each gets 8 frames, and the last 2 "
         "are left out"},
    };
    for (const auto& c : cases) EXPECT_EQ(orientationCutWarning(2, c.path, c.count), c.warning) << c.kind;

    GLTestContext gl;
    TempDir dir;
    const std::string image = dir.file("walk.png");
    testpng::write(image, 8, 8, testpng::RGBA, std::vector<uint8_t>(8 * 8 * 4, 255));
    // lines writes a sheet of one header comment and n equal rects, and returns its "image:sheet"
    // path.
    auto lines = [&](const std::string& name, int n) {
        std::string text = "# x, y, w, h, ax, ay\n";
        for (int i = 0; i < n; ++i) text += "0,0,8,8,4,8\n";
        return image + ":" + dir.write(name, text);
    };
    // Layer 0 divides evenly and stays silent. Layers 1 and 2 each log once, with the text
    // orientationCutWarning builds.
    const std::vector<std::string> paths{lines("forty.rects", 40), lines("thirty-nine.rects", 39), lines("two.rects", 2)};
    AnimatedUnitAsset walk(paths, {}, {});
    LogCapture log;
    walk.load();
    EXPECT_EQ(log.messages, (std::vector<std::string>{orientationCutWarning(1, paths[1], 39),
                                                      orientationCutWarning(2, paths[2], 2)}));
    // 39 lines give 7 frames an orientation, and the layer holds 56 sprites, 8 per frame, as one
    // frame gave 8 above. The layer of 2 lines holds none.
    EXPECT_EQ(walk.sprites.at(1).size(), 56u);
    EXPECT_EQ(walk.sprites.at(2).size(), 0u);
}
