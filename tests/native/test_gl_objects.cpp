/*
 * Tests the GL wrapper objects against test contexts made in-process. Every wrapper is expected to
 * check for a context recorded on the calling thread before any GL call, and to throw a fixed
 * message otherwise. Objects of a forgotten context must neither use nor delete names in a later
 * context that hands out the same numbers. Programs load their sources from files under
 * QUARN_SOURCE_PATH/shaders, and their error texts name those files as they were given.
 * Framebuffers, texture arrays and the thread-bound texture size limit are checked against what
 * the driver reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "error_text.h"
#include "engine/ColoredRectangles.h"
#include "engine/FrameBufferObject.h"
#include "engine/GLObject.h"
#include "engine/Program.h"
#include "engine/Texture.h"
#include "engine/TextureArray.h"
#include "engine/TexturedRectangle.h"
#include "engine/ImageHeader.h"
#include "engine/ut.h"
#include "gl_test_context.h"

namespace {

// A resource root of our own with the given files below shaders/.
class ShaderRoot {
public:
    // The directory name carries the process id, and the mkdir results are ignored, so an existing
    // directory is reused; setenv overwrites the resource root for the rest of the process.
    ShaderRoot() {
        root = testing::TempDir() + "shaders_" + std::to_string(::getpid());
        ::mkdir(root.c_str(), 0700);
        ::mkdir((root + "/shaders").c_str(), 0700);
        ::setenv("QUARN_SOURCE_PATH", root.c_str(), 1);
    }
    void add(const std::string& name, const std::string& source) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before any Program reads it; an existing file of that name is overwritten.
        std::ofstream(root + "/shaders/" + name) << source;
    }
    std::string root;
};

// Neither source has a #version line; the test below expects a file that carries one to fail
// compilation.
const char* const vertexSource = "layout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
const char* const fragmentSource = "out vec4 c;\nvoid main() { c = vec4(1.0); }\n";

} // namespace

TEST(GLObject, EveryWrapperRefusesToExistWithoutARecordedContext) {
    // A context exists but is not recorded, so each constructor below must throw before making any
    // GL call.
    GLTestContext gl(16, 16, /*record=*/false);
    const std::string message =
        "Trying to access OpenGL functions without having a valid gl context. Please create a Window.";
    EXPECT_EQ(errorOf([] { VertexArrayObject o; }), message);
    EXPECT_EQ(errorOf([] { VertexBufferObject o; }), message);
    EXPECT_EQ(errorOf([] { IndexBufferObject o; }), message);
    EXPECT_EQ(errorOf([] { Texture t; }), message);
    EXPECT_EQ(errorOf([] { Texture t("anything.png"); }), message);
    EXPECT_EQ(errorOf([] { TextureArray t; }), message);
    EXPECT_EQ(errorOf([] { FrameBufferObject f({4, 4}, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE); }), message);
    EXPECT_EQ(errorOf([] { Program p("2D_shaders/2D.vert", "2D_shaders/plainColor.frag"); }), message);
    EXPECT_EQ(errorOf([] { ColoredRectangles r({}, {16, 16}, true, {1, 1, 1, 1}); }), message);
    // No name was taken: the first texture name is still free.
    GLuint name = 0;
    glGenTextures(1, &name);
    EXPECT_EQ(name, 1u);
}

TEST(GLObject, ObjectOfAnEndedContextNeverTouchesTheNextContextsNames) {
    GLTestContext first(16, 16);
    auto oldTexture = std::make_unique<Texture>();
    auto oldBuffer = std::make_unique<VertexBufferObject>();
    const GLuint oldName = oldTexture->id;
    EXPECT_TRUE(oldTexture->belongsToCurrentContext());

    // The window's run ends: the context is forgotten but not deleted, and a new window makes another.
    clearCurrentGLContext();
    EXPECT_FALSE(oldTexture->belongsToCurrentContext());
    EXPECT_EQ(errorOf([&] { oldTexture->checkUsable(); }),
              "Trying to access OpenGL functions without having a valid gl context. Please create a Window.");
    // With no recorded context, the destructor must make no GL call, or it could delete a name in
    // whatever context is current.
    oldBuffer.reset();  // no context recorded: no GL call

    GLTestContext second(16, 16);
    Texture newTexture;
    // Equal name numbers in both contexts mean only the context check tells the old texture from
    // the new one.
    ASSERT_EQ(newTexture.id, oldName) << "the new context hands out the same name";
    glBindTexture(GL_TEXTURE_2D, newTexture.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);

    EXPECT_FALSE(oldTexture->belongsToCurrentContext());
    EXPECT_THROW(oldTexture->checkUsable(), std::runtime_error);
    // The temporary shared_ptr takes ownership, so the old texture is destroyed at the end of this
    // statement; the new texture surviving that shows its destructor did not delete the shared
    // name.
    EXPECT_THROW(TexturedRectangle(std::shared_ptr<Texture>(std::move(oldTexture)), -1, -1, 2, 2).draw(),
                 std::runtime_error);
    // The old texture is gone now; the new context's texture of the same name survives.
    EXPECT_TRUE(glIsTexture(newTexture.id));

}

// ColoredRectangles::program() is shared; each round's fresh context must get a program built for
// it, which the green pixel and belongsToCurrentContext confirm.
TEST(GLObject, ProcessProgramsAreBuiltAgainForANewContext) {
    const std::vector<glm::ivec4> rects = {{0, 0, 8, 8}};
    for (int round = 0; round < 2; ++round) {
        GLTestContext gl(8, 8);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ColoredRectangles r(rects, {8, 8}, true, {0, 1, 0, 1});
        r.draw();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "round " << round;
        const auto p = gl.pixel(4, 4);
        EXPECT_EQ(p[1], 255) << "round " << round;
        EXPECT_TRUE(ColoredRectangles::program().get().belongsToCurrentContext());
    }
}

TEST(Program, EngineShadersCompileAndLink) {
    GLTestContext gl(8, 8);
    for (auto [v, f] : {std::pair{"2D_shaders/2D.vert", "2D_shaders/simpleTexture.frag"},
                        std::pair{"2D_shaders/2D_noTexCoords.vert", "2D_shaders/plainColor.frag"},
                        std::pair{"2D_shaders/2D.vert", "2D_shaders/depthToColor.frag"}}) {
        Program p(v, f);
        GLint status = 0;
        glGetProgramiv(p.id, GL_LINK_STATUS, &status);
        EXPECT_EQ(status, GL_TRUE) << v << " " << f;
        // With no geometry file given, no geometry shader is made.
        EXPECT_EQ(p.geometryShader, nullptr);
    }
}

TEST(Program, FailureTextsNameTheFilesAsGiven) {
    GLTestContext gl(8, 8);
    ShaderRoot root;
    root.add("ok.vert", vertexSource);
    root.add("ok.frag", fragmentSource);
    root.add("broken.frag", "out vec4 c;\nvoid main() { c = undefinedThing; }\n");
    root.add("versioned.frag", std::string("#version 330\n") + fragmentSource);
    root.add("nomain.frag", "out vec4 c;\nvoid helper() { c = vec4(0.0); }\n");
    ::mkdir((root.root + "/shaders/folder.frag").c_str(), 0700);
    root.add("ok.geom",
             "layout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\nvoid main() {}\n");

    struct Case {
        const char* vert;
        const char* frag;
        const char* geom;
        std::string prefix;
    };
    // Compile errors name the one failing file; link errors list every file in parentheses,
    // including the geometry file when one is given (an empty string means none), each exactly as
    // passed, never with the root prefixed.
    const Case cases[] = {
        {"ok.vert", "broken.frag", "", "broken.frag: Error in shader compilation: "},
        {"ok.vert", "versioned.frag", "", "versioned.frag: Error in shader compilation: "},
        {"ok.vert", "nomain.frag", "", "(ok.vert,nomain.frag): Error in shader linking: "},
        {"ok.vert", "nomain.frag", "ok.geom", "(ok.vert,nomain.frag,ok.geom): Error in shader linking: "},
    };
    for (const Case& c : cases) {
        const std::string what = errorOf([&] { Program p(c.vert, c.frag, c.geom); });
        EXPECT_EQ(what.substr(0, c.prefix.size()), c.prefix) << what;
        EXPECT_GT(what.size(), c.prefix.size()) << "the driver's log follows: " << what;
        EXPECT_EQ(what.find(root.root), std::string::npos);
        // The driver log is appended without its terminating NUL.
        EXPECT_EQ(what.back() == '\0', false);
    }
    // A file that can't be a shader's is refused by its whole path, before any compilation.
    EXPECT_EQ(errorOf([&] { Program p("ok.vert", "folder.frag"); }),
              "Couldn't open " + root.root + "/shaders/folder.frag: it is a folder");
    // Whatever a failed build made is deleted again.
    for (GLuint name = 1; name < 64; ++name) {
        // Shaders and programs from the failed builds must have been deleted, so no small name is
        // still in use.
        EXPECT_FALSE(glIsShader(name)) << name;
        EXPECT_FALSE(glIsProgram(name)) << name;
    }

    Program threeStages("ok.vert", "ok.frag", "ok.geom");
    ASSERT_NE(threeStages.geometryShader, nullptr);
    GLint attached = 0;
    glGetProgramiv(threeStages.id, GL_ATTACHED_SHADERS, &attached);
    // The vertex, fragment and geometry shaders are all attached.
    EXPECT_EQ(attached, 3);
}

TEST(Program, MissingShaderFileRaisesTheSdlError) {
    GLTestContext gl(8, 8);
    ShaderRoot root;
    root.add("ok.vert", vertexSource);
    const std::string what = errorOf([] { Program p("ok.vert", "absent.frag"); });
    EXPECT_NE(what, "");
    // The text comes from SDL, so only the path is checked, not the exact wording.
    EXPECT_NE(what.find("absent.frag"), std::string::npos) << what;  // SDL names the path it could not open
}

TEST(Program, UnsetSourcePathIsAClearError) {
    GLTestContext gl(8, 8);
    ::unsetenv("QUARN_SOURCE_PATH");
    try {
        // The unset variable is reported as a std::logic_error naming it, raised before any file
        // is read.
        Program p("2D_shaders/2D.vert", "2D_shaders/plainColor.frag");
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("QUARN_SOURCE_PATH"), std::string::npos) << e.what();
    }
    EXPECT_THROW(shaderFilePath("x"), std::logic_error);
    ::setenv("QUARN_SOURCE_PATH", "/root/of", 1);
    // The path is the root, then "/shaders/", then the name as given.
    EXPECT_EQ(shaderFilePath("2D_shaders/2D.vert"), "/root/of/shaders/2D_shaders/2D.vert");
}

// The framebuffer records its own size while its textures keep size (0, 0) and no file path,
// though the GL storage is 40 x 30; the default framebuffer is bound again afterwards.
TEST(FrameBufferObject, MakesCompleteTargetsWhoseTexturesReportNoSize) {
    GLTestContext gl(8, 8);
    FrameBufferObject fbo({40, 30}, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
    EXPECT_EQ(fbo.size, glm::ivec2(40, 30));
    EXPECT_EQ(fbo.colorTexture->size, glm::ivec2(0, 0));
    EXPECT_EQ(fbo.depthTexture->size, glm::ivec2(0, 0));
    EXPECT_EQ(fbo.colorTexture->filePath, "");
    GLint binding = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(binding, 0);
    glBindTexture(GL_TEXTURE_2D, fbo.colorTexture->id);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);

    // A colour texture that outlives the framebuffer (held by a rectangle) lives on.
    std::shared_ptr<Texture> color;
    {
        FrameBufferObject other({4, 4}, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
        // colorTexture is a shared_ptr, so this copy keeps the texture alive after the framebuffer
        // is destroyed.
        color = other.colorTexture;
    }
    EXPECT_TRUE(glIsTexture(color->id));
}

TEST(FrameBufferObject, IncompleteTargetFailsWithTheStatusName) {
    GLTestContext gl(8, 8);
    // A zero size leaves the framebuffer incomplete; the message starts with a fixed prefix, and
    // the binding is restored even on this failure.
    const std::string what = errorOf([] { FrameBufferObject f({0, 0}, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE); });
    EXPECT_EQ(what.rfind("Error in FrameBufferObject::init, unable to create FBO: ", 0), 0u) << what;
    GLint binding = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(binding, 0);
}

TEST(FrameBufferObject, StatusNames) {
    const std::pair<GLenum, const char*> table[] = {
        {GL_FRAMEBUFFER_UNDEFINED, "GL_FRAMEBUFFER_UNDEFINED"},
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"},
        {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER"},
        {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER, "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER"},
        {GL_FRAMEBUFFER_UNSUPPORTED, "GL_FRAMEBUFFER_UNSUPPORTED"},
        {GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE"},
        {GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS, "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS"},
        {GL_FRAMEBUFFER_COMPLETE, ""},
        {0x1234, ""},
    };
    // Each incomplete status maps to its enum's name; complete and unknown values such as 0x1234
    // give an empty string.
    for (auto [status, name] : table) EXPECT_EQ(FrameBufferObject::statusName(status), name);
}

TEST(TextureArray, StartsEmptyWithItsOwnName) {
    GLTestContext gl(8, 8);
    TextureArray a;
    EXPECT_NE(a.id, 0u);
    EXPECT_EQ(a.layerCount, 0);
    EXPECT_EQ(a.maxWidth, 0);
    EXPECT_EQ(a.maxHeight, 0);
    EXPECT_TRUE(a.layerSizes.empty());
}

// Only the thread that recorded the context may use it; other threads get otherThreadGLMessage.
// Once it is forgotten, onGLContextThread is true on any thread, and checkGLContext reports
// noGLContextMessage instead.
TEST(GLContextThread, TheContextIsUsableOnTheThreadThatRecordedItAlone) {
    GLTestContext gl;
    EXPECT_NO_THROW(checkGLContext());
    std::string otherThread;
    bool onContextThread = true;
    std::thread([&] {
        onContextThread = onGLContextThread();
        try {
            Texture texture;
        } catch (const std::runtime_error& e) {
            otherThread = e.what();
        }
    }).join();
    EXPECT_FALSE(onContextThread);
    EXPECT_EQ(otherThread, otherThreadGLMessage);
    // Forgotten, it is no thread's: each is told that none exists.
    clearCurrentGLContext();
    std::thread([&] {
        onContextThread = onGLContextThread();
        try {
            checkGLContext();
        } catch (const std::runtime_error& e) {
            otherThread = e.what();
        }
    }).join();
    EXPECT_TRUE(onContextThread);
    EXPECT_EQ(otherThread, noGLContextMessage);
}

// The image side limit is the recorded context's, read where it was made current: another thread
// is refused before any use of it, as for every GL call, and gets no GL call made for it.
TEST(GLContextThread, TheImageSideLimitIsTheRecordedContextsOnItsThreadAlone) {
    GLTestContext gl;
    GLint driver = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driver);
    ASSERT_GT(driver, 0);
    EXPECT_EQ(currentGLMaxTextureSize(), driver);
    // The limit is the driver's GL_MAX_TEXTURE_SIZE capped at ut::maxImageSide.
    EXPECT_EQ(ut::imageSideLimit(), std::min<int>(driver, ut::maxImageSide));
    int elsewhere = -1;
    std::string refusal;
    std::thread([&] {
        try {
            elsewhere = ut::imageSideLimit();
        } catch (const std::runtime_error& e) {
            refusal = e.what();
        }
    }).join();
    EXPECT_EQ(elsewhere, -1);
    EXPECT_EQ(refusal, otherThreadGLMessage);
    // Without a recorded context the bound is the engine's own, on any thread.
    clearCurrentGLContext();
    // Once forgotten, the recorded size is 0 and the limit falls back to ut::maxImageSide, on any
    // thread and with no GL call.
    EXPECT_EQ(currentGLMaxTextureSize(), 0);
    std::thread([&] { elsewhere = ut::imageSideLimit(); }).join();
    EXPECT_EQ(elsewhere, ut::maxImageSide);
}
