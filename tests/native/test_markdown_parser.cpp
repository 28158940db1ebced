// The markdown scanner through a recording sink: what each construct turns into, in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "markdown_recorder.h"
#include "ui/MarkdownParser.h"

namespace {

std::string scan(const std::string& text, float width = 40, RecordingSink* sinkOut = nullptr) {
    RecordingSink local;
    RecordingSink& sink = sinkOut ? *sinkOut : local;
    sink.regionMax = width;
    sink.textBegin = text.data();
    sink.textEnd = text.data() + text.size();
    const char* hovered = nullptr;
    scanMarkdown(text.data(), text.size(), sink, hovered);
    return sink.log();
}

struct Case {
    const char* name;
    std::string text;
    const char* expected;
    float width = 40;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MarkdownScan : public ::testing::TestWithParam<Case> {};

TEST_P(MarkdownScan, DrawsPiecesInOrder) {
    EXPECT_EQ(scan(GetParam().text, GetParam().width), GetParam().expected) << "input: " << GetParam().text;
}

const Case cases[] = {
    // Plain text, lines and indentation.
    {"Empty", "", ""},
    {"OneWord", "word", "\"word\""},
    {"TrailingLineFeedAddsNoRow", "a\n", "\"a\""},
    {"BlankLineIsAnEmptyRow", "a\n\nb", "\"a\" \"\" \"b\""},
    {"PairsOfSpacesIndent", "    two\n   one\n a", "> > \"two\" < < > \"one\" < \"a\""},
    {"TabsDoNotIndent", "\tword", "\"\tword\""},
    {"CarriageReturnStaysInText", "a\r\nb", "\"a\r\" \"b\""},
    // Headings.
    {"Heading", "# Title", "[H1 \"Title\" H1]"},
    {"HeadingLevelFourKeepsItsLevel", "#### Deep", "[H4 \"Deep\" H4]"},
    {"HeadingIndented", "  ## Sub", "> [H2 \"Sub\" H2] <"},
    {"HeadingWithEmptyTitle", "## ", "[H2 \"\" H2]"},
    {"HeadingEndsAtLineFeed", "# A\nb", "[H1 \"A\" H1] \"b\""},
    {"HashBeforeWordIsText", "#word", "\"#word\""},
    {"HashAloneIsText", "#", "\"#\""},
    {"HashLaterInLineIsText", "a # b", "\"a # b\""},
    {"HashThenLink", "#[a](b)", "\"#\" ~ [L link\"a\" L] ~ \"\""},
    {"NoEmphasisInHeading", "# *a*", "[H1 \"*a*\" H1]"},
    {"NoLinkInHeading", "# [a](b)", "[H1 \"[a](b)\" H1]"},
    // List items.
    {"ListItem", "  * item", "[B * ~s \"item\" >3 B] <3"},
    {"ListItemFourSpacesIndentsOneStep", "    * item", "> [B * ~s \"item\" >3 B] < <3"},
    {"StarAtLineStartIsText", "* word", "\"* word\""},
    {"StarWithoutSpaceIsNoItem", "  *item", "> \"*item\" <"},
    {"ItalicOneStepIn", "  *item*", "> \"\" < ~ [E1 \"item\" E1] ~ \"\""},
    {"ListItemWrapsUnderItsText", "  * one two three", "[B * ~s \"one two\" >3 \"three\" B] <3", 12},
    {"HangingIndentEndsWithLine", "  * a\nb", "[B * ~s \"a\" >3 B] <3 \"b\""},
    {"ListItemWithLink", "  * see [x](y)", "[B * ~s \"see \" >3 B] ~ [L link\"x\" L] ~ \"\" <3"},
    {"ListItemStartingWithEmphasis", "  * *a*", "[B * ~s \"\" >3 B] ~ [E1 \"a\" E1] ~ \"\" <3"},
    // Emphasis.
    {"FiveWords", "some *it* and **bold** text",
     "\"some \" ~ [E1 \"it\" E1] ~ \" and \" ~ [E2 \"bold\" E2] ~ \" text\""},
    {"Underscores", "_a_ and __b__", "[E1 \"a\" E1] ~ \" and \" ~ [E2 \"b\" E2] ~ \"\""},
    {"AfterTab", "a\t*b*", "\"a\t\" ~ [E1 \"b\" E1] ~ \"\""},
    {"TripleRunsNeverClose", "***a***", "\"***a***\""},
    {"ShortClosingRun", "**a*", "\"**a*\""},
    {"ClosingRunInterrupted", "**a*b**", "\"**a*b**\""},
    {"Unclosed", "*a", "\"*a\""},
    {"OtherSymbolDoesNotClose", "*a_", "\"*a_\""},
    {"NotInsideAWord", "a*b*", "\"a*b*\""},
    {"NotBeforeASpace", "* a*", "\"* a*\""},
    {"DoesNotCrossLines", "*a\nb*", "\"*a\" \"b*\""},
    {"NotInsideLinkText", "[*a*](b)", "\"\" ~ [L link\"*a*\" L] ~ \"\""},
    // The run closes inside the link text; the text before the link then ends before the last drawn byte.
    {"EmphasisClosingInsideLinkText", "*a [b* c](d)", "[E1 \"a [b\" E1] ~ \"\" ~ [L link\"b* c\" L] ~ \"\""},
    {"LinkDiscardsOpenRun", "*a [b](c) d*", "\"*a \" ~ [L link\"b\" L] ~ \" d*\""},
    // Separators.
    {"ThreeStars", "***", "---"},
    {"ThreeUnderscores", "___", "---"},
    {"FiveStars", "*****", "---"},
    {"SeparatorThenText", "***\nx", "--- \"x\""},
    {"TwoStarsAreText", "**\n", "\"**\""},
    {"MixedRunIsText", "**__", "\"**__\""},
    {"MixedSymbolsAreEmphasis", "*_*", "[E1 \"_\" E1] ~ \"\""},
    {"IndentedRunIsText", "  ***", "> \"***\" <"},
    {"RunThenLetterIsText", "***a", "\"***a\""},
    {"RunAfterWordIsText", "word ***", "\"word ***\""},
    // Links and images.
    {"LinkTargetWithNestedParentheses", "see [the docs](docs/(old)/index) now",
     "\"see \" ~ [L link\"the docs\" L] ~ \" now\""},
    {"BetweenTextAndTargetIsHidden", "[a] b (c)", "\"\" ~ [L link\"a\" L] ~ \"\""},
    {"TargetNotClosed", "[a](b", "\"[a](b\""},
    {"BracketsAlone", "[a]", "\"[a]\""},
    // The scan waits for the target to the line's end, and no emphasis opens meanwhile.
    {"NoEmphasisAfterAnUnclosedBracket", "[note] *a* b", "\"[note] *a* b\""},
    {"EmphasisAfterAClosedLink", "[n](u) *a*", "\"\" ~ [L link\"n\" L] ~ \" \" ~ [E1 \"a\" E1] ~ \"\""},
    {"EmphasisOnTheNextLine", "[note\n*a*", "\"[note\" [E1 \"a\" E1] ~ \"\""},
    {"LinkDoesNotCrossLines", "[a](b\n)", "\"[a](b\" \")\""},
    {"BracketInsideLinkText", "[a[b](c)", "\"\" ~ [L link\"a[b\" L] ~ \"\""},
    {"Image", "![logo](img/logo.png)", "\"\" ~ img\"img/logo.png\" ~ \"\""},
    {"BangWithSpaceIsNoImage", "! [a](b)", "\"! \" ~ [L link\"a\" L] ~ \"\""},
    {"EmptyLinkText", "[](b)", "\"\" ~ [L link\"\" L] ~ \"\""},
    // Word wrap.
    {"WrapsAtWords", "alpha beta gamma delta", "\"alpha beta\" \"gamma\" \"delta\"", 10},
    {"CutsLongWord", "abcdefghij", "\"abcd\" \"efgh\" \"ij\"", 4},
    {"ZeroWidthOneByteARow", "abc", "\"\" \"a\" \"b\" \"c\"", 0},
    {"LinkMovesToFreshRowRatherThanCutAWord", "xxxxxx [abcdef](u)",
     "\"xxxxxx \" ~ [L link\"\" L] [L link\"abcdef\" L] ~ \"\"", 10},
    {"LinkLongerThanARowIsCut", "xxxxxx [abcdefghijkl](u)",
     "\"xxxxxx \" ~ [L link\"abc\" L] [L link\"defghijkl\" L] ~ \"\"", 10},
    {"LinkWrapsAtItsSpace", "xxxxxx [abc def](u)",
     "\"xxxxxx \" ~ [L link\"abc\" L] [L link\"def\" L] ~ \"\"", 10},
    // A piece that goes on a row others began: a word that does not fit what is left of the row but
    // fits a fresh one is not cut; it starts the next row.
    {"EmphasisMovesToFreshRowRatherThanCutAWord", "xxxxxx **abcdef** y",
     "\"xxxxxx \" ~ [E2 \"\" \"abcdef\" E2] ~ \" y\"", 10},
    {"TextAfterLinkMovesToFreshRowRatherThanCutAWord", "[abcdef](u)ghijk",
     "\"\" ~ [L link\"abcdef\" L] ~ \"\" \"ghijk\"", 10},
    {"EmphasisLongerThanARowIsCut", "xxxxxx **abcdefghijkl**",
     "\"xxxxxx \" ~ [E2 \"abc\" \"defghijkl\" E2] ~ \"\"", 10},
    {"EmphasisWrapsAtItsSpace", "xxxxxx **abc def**", "\"xxxxxx \" ~ [E2 \"abc\" \"def\" E2] ~ \"\"", 10},
    // A fresh row of a list item starts under the item's text, so it is narrower than the region.
    {"ListEmphasisFittingAHangingRowMoves", "  * xx **abcdefghij**",
     "[B * ~s \"xx \" >3 B] ~ [E2 \"\" \"abcdefghij\" E2] ~ \"\" <3", 14},
    {"ListEmphasisLongerThanAHangingRowIsCut", "  * xx **abcdefghijkl**",
     "[B * ~s \"xx \" >3 B] ~ [E2 \"abcdefgh\" \"ijkl\" E2] ~ \"\" <3", 14},
    {"HeadingWordLongerThanARowIsCutWithoutAnEmptyRow", "# abcdefghijkl", "[H1 \"abcdefghij\" \"kl\" H1]", 10},
    // Byte-level input.
    {"NulEndsText", std::string("ab\0cd", 5), "\"ab\""},
    {"NulAtEnd", std::string("ab\0", 3), "\"ab\""},
    {"NulAfterRunIsSeparator", std::string("***\0x", 5), "---"},
    {"NulFirst", std::string("\0ab", 3), ""},
    {"Utf8PassesThrough", "caf\xc3\xa9 *\xe2\x82\xac*", "\"caf\xc3\xa9 \" ~ [E1 \"\xe2\x82\xac\" E1] ~ \"\""},
    {"InvalidUtf8IsText", "\xff\xfe [\xc3](\xe2)", "\"\xff\xfe \" ~ [L link\"\xc3\" L] ~ \"\""},
};

INSTANTIATE_TEST_SUITE_P(Constructs, MarkdownScan, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(MarkdownScanStyle, TextPiecesGetTheHookToo) {
    RecordingSink sink;
    sink.recordTextSpans = true;
    EXPECT_EQ(scan("a *b*", 40, &sink), "[T \"a \" T] ~ [E1 \"b\" E1] ~ [T \"\" T]");
}

TEST(MarkdownScanLength, NothingForNonPositiveLengths) {
    RecordingSink sink;
    const char* hovered = nullptr;
    scanMarkdown("abc", 0, sink, hovered);
    scanMarkdown(nullptr, 5, sink, hovered);
    EXPECT_EQ(sink.log(), "");
}

TEST(MarkdownScanLength, HugeLengthIsClampedNotWrapped) {
    // A length past 2^31 must not turn negative or small: the scan runs to the NUL after "ab".
    RecordingSink sink;
    const char* hovered = nullptr;
    scanMarkdown("ab", size_t(UINT32_MAX), sink, hovered);
    EXPECT_EQ(sink.log(), "\"ab\"");
}

TEST(MarkdownScanIndent, HangingIndentGivenBackWhenTheSinkThrows) {
    RecordingSink sink;
    sink.regionMax = 12;
    sink.throwOnText = 1;  // the second row of the item, after the hanging indent
    const std::string text = "  * one two three";
    const char* hovered = nullptr;
    EXPECT_THROW(scanMarkdown(text.data(), text.size(), sink, hovered), std::runtime_error);
    EXPECT_EQ(sink.log(), "[B * ~s \"one two\" >3 <3");
    EXPECT_EQ(sink.indentX, 0);
}

// Ends of link pieces ("L]" or "L]h") in the order drawn.
std::string linkEnds(const RecordingSink& sink) {
    std::string out;
    for (const std::string& t : sink.tokens)
        if (t.rfind("L]", 0) == 0) out += (out.empty() ? "" : " ") + t;
    return out;
}

TEST(MarkdownScanHover, WholeLinkShowsHoveredFromTheNextCallOn) {
    const std::string text = "[abcdef ghij](u) [k](v)";
    const char* const firstLink = text.data() + 1;
    const char* hovered = nullptr;
    auto frame = [&](const std::string& piece) {
        RecordingSink sink;
        sink.regionMax = 8;
        sink.hoverPiece = piece;
        scanMarkdown(text.data(), text.size(), sink, hovered);
        return linkEnds(sink);
    };
    // The link wraps into two pieces; the mouse is over the second one.
    EXPECT_EQ(frame("ghij"), "L] L]h L]");
    EXPECT_EQ(hovered, firstLink);
    EXPECT_EQ(frame("ghij"), "L]h L]h L]");
    // Mouse gone: the link still shows hovered in the call that notices it, then lets go.
    EXPECT_EQ(frame(""), "L]h L]h L]");
    EXPECT_EQ(hovered, nullptr);
    EXPECT_EQ(frame(""), "L] L] L]");
    // Another link takes over.
    EXPECT_EQ(frame("k"), "L] L] L]h");
    EXPECT_EQ(hovered, text.data() + 18);
}

}  // namespace
