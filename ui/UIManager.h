#pragma once
// The component that runs the immediate-mode interface of a window: its own Dear ImGui context
// with the SDL2 and OpenGL3 backends, one frame per window frame over the interface elements,
// drawn into the scene in the render pass. It also holds the interface's fonts.
#include <SDL.h>

#include <cstdint>
#include <glm/vec2.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "core/Color.h"
#include "core/Component.h"
#include "core/Manager.h"
#include "ui/FontFile.h"
#include "ui/LayoutFile.h"
#include "ui/UIElement.h"
#include "ui/WindowNames.h"

struct ImGuiContext;
struct ImFont;
class InGameText;
class Texture;
class Window;

class UIManager : public Component, public Manager<UIElement> {
public:
    // The window must be open: the backends set up on its SDL window and GL context.
    explicit UIManager(std::shared_ptr<Window> window);
    ~UIManager() override;

    UIManager(const UIManager&) = delete;
    UIManager& operator=(const UIManager&) = delete;

    // One Dear ImGui frame over the enabled elements; both arguments are ignored.
    void updateVisuals(int frameMs, Camera& camera) override;
    // Draws the last rendered frame into the bound framebuffer; nothing before the first one.
    void render(Camera& camera) override;
    // Saves the layout of the windows shown since the last save (saveLayout).
    void runEnded() noexcept override;

    // Writes the windows' layout into the layout file read at the first frame, as Dear ImGui would
    // have it; a file that can't be written, was refused unread or would be refused at the next
    // read for its size gives a warning naming it and why, once while the reason stays. Before
    // the first frame there is no layout and nothing is written.
    void saveLayout() noexcept;

    // Fonts may be set before the first frame or between frames (the font texture is rebuilt
    // before the next frame), but not while a frame is being built. A file that can't be read
    // as a font, or lacks glyphs for printable ASCII, gives no font and a log line naming it and
    // why: the text it was meant for is drawn in the default font. A file larger than
    // maxFontFileBytes is refused unread. std::invalid_argument for a path holding a NUL byte.
    // The first font added stays the default one; later calls only add fonts. Each call whose
    // fontPath loads sets the style's sizes to Dear ImGui's own times floor(sizePx / 13), at
    // least 1, whatever earlier calls set; a refused fontPath leaves them.
    void setDefaultFont(const std::string& fontPath, float sizePx, const std::string& italicPath,
                        const std::string& boldPath);
    // level 1, 2 or 3.
    void setHeadingFont(int level, const std::string& fontPath, float sizePx, bool showSeparator);

    // Markdown into the current window; only during a frame of an interface. The renderer tells a
    // hovered link by its address, so the bytes must be the caller's own, not a per-call copy.
    // std::invalid_argument for a text holding a NUL byte.
    void markdown(std::string_view text);

    // A new InGameText of this manager, made as a game's create(InGameText) makes it: it joins
    // the element list at the next listing. Needs the interpreter lock.
    std::shared_ptr<InGameText> createInGameText();

    // The window `element` draws into this frame under `title`, for ImGui::Begin: its last position
    // and size go with it when it changes windows, and `flags` gains what that window needs.
    // Only during a frame of this interface.
    std::string elementWindow(const UIElement& element, const std::string& title, int& flags);
    // The pool number of `element`'s text windows, the same while it is not deleted.
    int textWindowSlot(const UIElement& element) { return textWindowNames.slotOf(element.windowToken); }

    // Makes this manager's Dear ImGui context current, with its fonts as the markdown fonts.
    void makeCurrent();
    ImGuiContext* imguiContext() const { return context; }

    // The fonts of this manager, null where none was set or the file could not be loaded.
    ImFont* italicFont = nullptr;
    ImFont* boldFont = nullptr;
    ImFont* headingFonts[3] = {nullptr, nullptr, nullptr};
    bool headingSeparators[3] = {true, true, true};

    // Bytes of the font files held for the atlas; a refused file's are not among them.
    std::size_t heldFontFileBytes() const { return fontFiles.bytes(); }

private:
    void requireNoFrame(const char* what) const;
    ImFont* addFont(const std::string& path, float pixelSize, int builderFlags);
    void rebuildFontTextureIfNeeded();
    // At the first frame: the layout file of the working folder, or the default layout.
    void readLayout();

    ImGuiContext* context = nullptr;
    std::uint64_t glGeneration = 0;  // the engine GL context the backend objects belong to
    bool fontsChanged = false;
    bool rendererStarted = false;  // the renderer made its objects, the font texture among them
    bool defaultFontSet = false;
    bool layoutRead = false;
    bool layoutUnsaved = false;  // frames were built since the layout was last saved
    LayoutFile layout;
    // The bytes the atlas points into: members outlive the context the destructor body destroys.
    FontFileCache fontFiles;
    long long atlasGlyphArea = 0;  // of the fonts added, as the atlas will pack them
    WindowNames windowNames;
    WindowNames textWindowNames;  // of floating texts: pool numbers only
};

// Distinct first titles that get a window of their own name in one interface's life.
constexpr std::size_t firstTitleWindowBudget = 256;

// The first UIManager among the window's components (pending changes applied first), or null.
std::shared_ptr<UIManager> findUIManager(Window& window);

// Throws std::runtime_error naming `what` unless a Dear ImGui frame is being built.
void requireInterfaceFrame(const char* what);

// Dear ImGui image widgets for a texture, during a frame. An image button is known from frame to
// frame by its texture and its place among the frame's buttons of that texture in its window (under
// one id stack), so that buttons of one texture each answer their own clicks.
void image(Texture& texture, glm::vec2 size, glm::vec2 uv0, glm::vec2 uv1, Color tint, Color border);
bool imageButton(Texture& texture, glm::vec2 size, glm::vec2 uv0, glm::vec2 uv1, int framePadding, Color background,
                 Color tint);
// The whole texture fitted into `size` keeping its aspect ratio, the spare space moved into the
// frame padding; a texture without a size (a framebuffer's) fills `size`.
bool imageButtonFixedRatio(Texture& texture, glm::vec2 size, int framePadding, Color background, Color tint);

// The image size and the padding added on each side, for a texture of `textureSize` fitted into `size`.
struct FittedImage {
    glm::vec2 imageSize;
    glm::vec2 extraPadding;
};
FittedImage fitImage(glm::ivec2 textureSize, glm::vec2 size);

// Window flags outside Dear ImGui's public set make it abort; std::invalid_argument then.
void checkWindowFlags(int flags);
