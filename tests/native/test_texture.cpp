/*
 * Checks that Texture turns PNG files and SDL surfaces into GL textures holding exactly the source
 * texels, whatever the row length, the surface pitch or the caller's unpack alignment. It also
 * checks that Texture builds a full mipmap chain with trilinear minification. Other tests cover
 * which images are refused and with what exception text, and that the path is kept as passed. The
 * helpers write per-process temp files, fill images with a byte pattern, and read level 0 or level
 * parameters back by binding the texture and unbinding it afterwards. Each test makes a
 * GLTestContext first, since every GL call needs a current context.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "error_text.h"
#include "engine/Texture.h"
#include "gl_test_context.h"
#include "png_writer.h"

namespace {

std::string tempPath(const std::string& name) {
    // The process id keeps the files of test processes running at once apart.
    return testing::TempDir() + "tex_" + std::to_string(::getpid()) + "_" + name;
}

std::vector<std::uint8_t> pattern(int w, int h, int channels) {
    std::vector<std::uint8_t> p(static_cast<size_t>(w) * h * channels);
    // Each byte is i * 7 + 3 cut to 8 bits, so neighbouring bytes differ, and a row or channel
    // shifted by one shows as a mismatch.
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return p;
}

// Level-0 texels as tight rows.
std::vector<std::uint8_t> texels(const Texture& t, GLenum format, int channels) {
    std::vector<std::uint8_t> out(static_cast<size_t>(t.size.x) * t.size.y * channels);
    glBindTexture(GL_TEXTURE_2D, t.id);
    // Pack alignment 1 makes glGetTexImage write rows without padding, since an RGB row of width 5
    // is 15 bytes. The alignment is then set back to 4, the GL default.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

GLint levelParameter(const Texture& t, GLint level, GLenum name) {
    GLint v = 0;
    glBindTexture(GL_TEXTURE_2D, t.id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &v);
    glBindTexture(GL_TEXTURE_2D, 0);
    return v;
}

} // namespace

TEST(Texture, EmptyTextureHasANameAndNoSize) {
    GLTestContext gl(8, 8);
    Texture t;
    // A default-made Texture already holds a GL name, but has no size and no file path.
    EXPECT_NE(t.id, 0u);
    EXPECT_EQ(t.size, glm::ivec2(0, 0));
    EXPECT_EQ(t.getFilePath(), "");
}

// RGB and RGBA images of every row length modulo 4, uploaded while someone left a larger unpack alignment.
TEST(Texture, LoadsRgbAndRgbaPngsOfOddWidthsExactly) {
    GLTestContext gl(8, 8);
    // With alignment 8, GL would read each uploaded row at an 8-byte stride. The RGB rows here are
    // 3, 15, 18, 21 and 24 bytes, covering every remainder modulo 4, so texels match only if
    // Texture sets its own alignment, and it must leave 8 in place.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    struct Case {
        testpng::ColorType type;
        GLenum format;
        int channels;
        int w, h;
    };
    const Case cases[] = {
        {testpng::RGB, GL_RGB, 3, 1, 3},  {testpng::RGB, GL_RGB, 3, 5, 4},  {testpng::RGB, GL_RGB, 3, 6, 2},
        {testpng::RGB, GL_RGB, 3, 7, 5},  {testpng::RGB, GL_RGB, 3, 8, 8},  {testpng::RGBA, GL_RGBA, 4, 3, 5},
        {testpng::RGBA, GL_RGBA, 4, 1, 1}, {testpng::RGBA, GL_RGBA, 4, 17, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::string path = tempPath("odd.png");
        const auto pixels = pattern(c.w, c.h, c.channels);
        testpng::write(path, c.w, c.h, c.type, pixels);
        Texture t(path);
        // The file is removed right after loading, so the checks read only what reached the
        // texture.
        std::remove(path.c_str());
        EXPECT_EQ(t.size, glm::ivec2(c.w, c.h));
        EXPECT_EQ(t.getFilePath(), path);
        EXPECT_EQ(levelParameter(t, 0, GL_TEXTURE_INTERNAL_FORMAT), static_cast<GLint>(c.format));
        EXPECT_EQ(texels(t, c.format, c.channels), pixels);
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 8) << "the caller's unpack alignment is restored";
    }
}

TEST(Texture, HasMipmapsAndTrilinearMinification) {
    GLTestContext gl(8, 8);
    const std::string path = tempPath("mip.png");
    testpng::write(path, 8, 4, testpng::RGBA, pattern(8, 4, 4));
    Texture t(path);
    std::remove(path.c_str());
    // An 8 x 4 image has level widths 8, 4, 2 and 1, so level 3 at width 1 ends the chain.
    EXPECT_EQ(levelParameter(t, 1, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(levelParameter(t, 3, GL_TEXTURE_WIDTH), 1);
    GLint minFilter = 0;
    glBindTexture(GL_TEXTURE_2D, t.id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    GLint bound = -1;
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
}

TEST(Texture, HonoursASurfacePitchOfAnyLength) {
    GLTestContext gl(8, 8);
    const int w = 5, h = 3;
    // Pitches of 15, 16, 20 and 32 put 0, 1, 5 and 17 bytes of 0xEE after each 15-byte row.
    // expected holds the rows alone.
    for (int pitch : {w * 3, w * 3 + 1, w * 3 + 5, w * 3 + 17}) {
        SCOPED_TRACE("pitch " + std::to_string(pitch));
        std::vector<std::uint8_t> memory(static_cast<size_t>(pitch) * h, 0xEE);
        std::vector<std::uint8_t> expected;
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w * 3; ++i) {
                memory[static_cast<size_t>(y * pitch + i)] = static_cast<std::uint8_t>(y * 40 + i);
                expected.push_back(static_cast<std::uint8_t>(y * 40 + i));
            }
        // The surface uses memory in place, so memory must outlive s. s is freed only after
        // loadFromSurface.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(memory.data(), w, h, 24, pitch, SDL_PIXELFORMAT_RGB24);
        ASSERT_NE(s, nullptr);
        Texture t;
        t.loadFromSurface(s);
        SDL_FreeSurface(s);
        EXPECT_EQ(texels(t, GL_RGB, 3), expected);
    }
}

TEST(Texture, RefusesImagesThatAreNotRedFirstTrueColour) {
    GLTestContext gl(8, 8);
    const std::string paletted = tempPath("paletted.png");
    // Paletted and grey PNGs are refused as not true colour. The BMP is true colour but blue
    // first, and gets "format not handled".
    testpng::write(paletted, 3, 2, testpng::Palette, {0, 1, 2, 2, 1, 0}, {255, 0, 0, 0, 255, 0, 0, 0, 255});
    const std::string grey = tempPath("grey.png");
    testpng::write(grey, 3, 1, testpng::Grey, {0, 128, 255});
    // A 24-bit BMP decodes blue first.
    const std::string bgr = tempPath("bgr.bmp");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 24, SDL_PIXELFORMAT_BGR24);
    ASSERT_EQ(SDL_SaveBMP(s, bgr.c_str()), 0);
    SDL_FreeSurface(s);

    EXPECT_EQ(errorOf([&] { Texture t(paletted); }), "Error in Texture::loadFromFile: format is not true color");
    EXPECT_EQ(errorOf([&] { Texture t(grey); }), "Error in Texture::loadFromFile: format is not true color");
    EXPECT_EQ(errorOf([&] { Texture t(bgr); }), "Error in Texture::loadFromFile: format not handled");
    EXPECT_THROW(Texture t(paletted), std::invalid_argument);
    for (const auto& p : {paletted, grey, bgr}) std::remove(p.c_str());
}

TEST(Texture, MissingOrEmptyPathRaisesTheLoaderError) {
    GLTestContext gl(8, 8);
    // Only the empty path is quoted in its message.
    const std::pair<std::string, std::string> cases[] = {
        {"", "Couldn't open \"\": the path is empty"},
        {tempPath("nothing_here.png"), "Couldn't open " + tempPath("nothing_here.png")},
    };
    for (const auto& [path, error] : cases) {
        try {
            Texture t(path);
            FAIL() << "no error for '" << path << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), error);
        }
    }
}

TEST(Texture, KeepsARelativePathAsPassed) {
    GLTestContext gl(8, 8);
    const std::string dir = testing::TempDir();
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    // Inside the temp dir, "./name" resolves, and getFilePath must return it as passed rather than
    // as an absolute path. The old directory is restored for later tests.
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    const std::string name = "relative_" + std::to_string(::getpid()) + ".png";
    testpng::write(name, 2, 2, testpng::RGB, pattern(2, 2, 3));
    {
        Texture t("./" + name);
        EXPECT_EQ(t.getFilePath(), "./" + name);
    }
    std::remove(name.c_str());
    ASSERT_EQ(::chdir(previous), 0);
}
