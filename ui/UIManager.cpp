#include "ui/UIManager.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "core/globals.h"
#include "engine/GLContext.h"
#include "engine/Texture.h"
#include "engine/Window.h"
#include "ui/FontFile.h"
#include "ui/InGameText.h"
#include "ui/LayoutFile.h"
#include "ui/Markdown.h"

namespace {

// Every live manager, oldest first: the context made current when the current one goes.
std::vector<UIManager*> liveManagers;

constexpr float maxFontSizePx = 400.0f;

// Room for glyphs in the font atlas, in px: a 4096 px wide texture (the widest Dear ImGui picks)
// stays within 16384 px, the GL size limit, even packed at half density.
constexpr long long atlasGlyphAreaBudget = 4096LL * 8192LL;

void publishFonts(const UIManager& manager) {
    ::italicFont = manager.italicFont;
    ::boldFont = manager.boldFont;
    for (int i = 0; i < 3; ++i) {
        markdownOptions.headingStyles[i].font = manager.headingFonts[i];
        markdownOptions.headingStyles[i].separator = manager.headingSeparators[i];
    }
}

// Fonts of a manager that goes must not be drawn with by anyone.
void withdrawFonts(const UIManager& manager) {
    if (::italicFont == manager.italicFont) ::italicFont = nullptr;
    if (::boldFont == manager.boldFont) ::boldFont = nullptr;
    for (int i = 0; i < 3; ++i)
        if (markdownOptions.headingStyles[i].font == manager.headingFonts[i])
            markdownOptions.headingStyles[i].font = nullptr;
}

// Closes what an interrupted frame left open, window by window, so that the frame can end.
void unwindFrame() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    auto unwindTo = [&g](const ImGuiStackSizes& sizes) {
        while (g.CurrentWindow && g.CurrentWindow->IDStack.Size > sizes.SizeOfIDStack) ImGui::PopID();
        while (g.GroupStack.Size > sizes.SizeOfGroupStack) ImGui::EndGroup();
        while (g.DisabledStackSize > sizes.SizeOfDisabledStack) ImGui::EndDisabled();
        while (g.ItemFlagsStack.Size > sizes.SizeOfItemFlagsStack) ImGui::PopItemFlag();
        while (g.FocusScopeStack.Size > sizes.SizeOfFocusScopeStack) ImGui::PopFocusScope();
        while (g.ColorStack.Size > sizes.SizeOfColorStack) ImGui::PopStyleColor();
        while (g.StyleVarStack.Size > sizes.SizeOfStyleVarStack) ImGui::PopStyleVar();
        while (g.FontStack.Size > sizes.SizeOfFontStack) ImGui::PopFont();
    };
    while (g.CurrentWindowStack.Size > 1) {
        unwindTo(g.CurrentWindowStack.back().StackSizesOnBegin);
        if (g.BeginPopupStack.Size > g.CurrentWindowStack.back().StackSizesOnBegin.SizeOfBeginPopupStack)
            ImGui::EndPopup();
        else
            ImGui::End();
    }
    if (!g.CurrentWindowStack.empty()) unwindTo(g.CurrentWindowStack[0].StackSizesOnBegin);
}

bool windowExists(ImGuiContext* context, const std::string& name) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    const bool found = ImGui::FindWindowByName(name.c_str()) != nullptr;
    ImGui::SetCurrentContext(previous);
    return found;
}

// Where Dear ImGui puts a window it has no settings for.
constexpr float newWindowPlace = 60.0f;

ImVec4 toImVec4(Color c) {
    return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

ImTextureID textureId(Texture& texture) {
    texture.checkUsable();
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture.id));
}

void checkFiniteSize(glm::vec2 size) {
    if (!std::isfinite(size.x) || !std::isfinite(size.y))
        throw std::invalid_argument("The image size must be finite");
}

} // namespace

UIManager::UIManager(std::shared_ptr<Window> window)
    : Component(window),
      windowNames([this](const std::string& name) { return windowExists(context, name); }, firstTitleWindowBudget),
      textWindowNames([](const std::string&) { return false; }, 0) {
    if (!window) throw std::invalid_argument("A UIManager needs a window");
    window->requireDrawable();
    IMGUI_CHECKVERSION();

    ImGuiContext* previous = ImGui::GetCurrentContext();
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    bool sdlReady = false;
    try {
        if (!ImGui_ImplSDL2_InitForOpenGL(window->sdlWindow, currentGLContext))
            throw std::runtime_error("Unable to set up Dear ImGui on the SDL window");
        sdlReady = true;
        if (!ImGui_ImplOpenGL3_Init(glslVersionHeader.c_str()))
            throw std::runtime_error("Unable to set up Dear ImGui's OpenGL renderer");
    } catch (...) {
        if (sdlReady) ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(context);
        ImGui::SetCurrentContext(previous);
        throw;
    }
    glGeneration = currentGLContextGeneration();
    // The layout file is the engine's to read and write: Dear ImGui would open whatever bears its
    // name, and read a large one for minutes.
    ImGui::GetIO().IniFilename = nullptr;
    refuseTableEntries(*context);
    // FreeType, fuzzed for years, reads the font files: stb_truetype trusts their offsets.
    ImGui::GetIO().Fonts->FontBuilderIO = freeTypeAtlasBuilder();
    markdownOptions.styleCallback = applyMarkdownStyle;
    liveManagers.push_back(this);
    // Another manager's frame may be under way (this one made from a buildFrame).
    if (previous) ImGui::SetCurrentContext(previous);
}

UIManager::~UIManager() {
    // A manager that goes during a run (or is driven without one) saves what it showed.
    if (layoutUnsaved) saveLayout();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    withdrawFonts(*this);

    // The renderer's GL names belong to the context they were made in: with another context
    // current they would name its objects, so none is current while they are deleted.
    const bool ownGLContext = currentGLContext && glGeneration == currentGLContextGeneration();
    SDL_Window* glWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext glContext = SDL_GL_GetCurrentContext();
    const bool release = glContext && (!ownGLContext || glContext != currentGLContext);
    if (release) SDL_GL_MakeCurrent(glWindow, nullptr);
    ImGui_ImplOpenGL3_Shutdown();
    if (release) SDL_GL_MakeCurrent(glWindow, glContext);

    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context);
    liveManagers.erase(std::remove(liveManagers.begin(), liveManagers.end(), this), liveManagers.end());
    if (previous && previous != context)
        ImGui::SetCurrentContext(previous);
    else if (!liveManagers.empty())
        liveManagers.back()->makeCurrent();
    else
        ImGui::SetCurrentContext(nullptr);
}

void UIManager::makeCurrent() {
    ImGui::SetCurrentContext(context);
    publishFonts(*this);
}

void UIManager::readLayout() {
    layoutRead = true;
    const LayoutRead read = layout.read();
    if (!read.why.empty())
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", layoutReadWarning(layout.path(), read.why).c_str());
    // An empty text would be measured with strlen.
    if (!read.bytes.empty()) ImGui::LoadIniSettingsFromMemory(read.bytes.data(), read.bytes.size());
}

void UIManager::saveLayout() noexcept {
    if (!layoutRead) return;
    layoutUnsaved = false;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    try {
        std::size_t size = 0;
        const char* text = ImGui::SaveIniSettingsToMemory(&size);
        ImGui::GetIO().WantSaveIniSettings = false;
        const std::string warning = layout.save(std::string(text, size));
        if (!warning.empty()) SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", warning.c_str());
    } catch (const std::exception& e) {
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "%s", layoutWriteWarning(layout.path(), e.what()).c_str());
    }
    ImGui::SetCurrentContext(previous);
}

void UIManager::runEnded() noexcept {
    if (layoutUnsaved) saveLayout();
}

void UIManager::rebuildFontTextureIfNeeded() {
    // Built here, where running out of memory is a MemoryError: the renderer would build it
    // unchecked, and a frame can't start on an atlas that is not built.
    prepareAtlasPixels(*ImGui::GetIO().Fonts);
    if (!fontsChanged) return;
    // Before the first frame the renderer makes the texture itself.
    if (rendererStarted) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    fontsChanged = false;
}

void UIManager::updateVisuals(int frameMs, Camera& camera) {
    std::shared_ptr<Window> window = getWindow();
    if (!window) return;
    makeCurrent();
    rebuildFontTextureIfNeeded();
    if (!layoutRead) readLayout();
    ImGui_ImplOpenGL3_NewFrame();
    rendererStarted = true;
    ImGui_ImplSDL2_NewFrame();
    // SDL's global pointer position can lag behind the events it pumped (X servers without raw
    // input events); over the window, the position the events gave is the one the listeners see.
    if (window->sdlWindow && SDL_GetMouseFocus() == window->sdlWindow) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        ImGui::GetIO().MousePos = ImVec2(float(x), float(y));
    }
    ImGui::NewFrame();
    layoutUnsaved = true;
    try {
        const std::vector<std::shared_ptr<UIElement>> snapshot = Manager<UIElement>::getElements();
        windowNames.releaseDeleted();
        textWindowNames.releaseDeleted();
        for (const auto& element : snapshot) {
            if (!element->enabled) continue;
            if (element->isPlaced())
                ImGui::SetNextWindowPos(ImVec2(element->position.x, element->position.y), ImGuiCond_Always,
                                        ImVec2(element->pivot.x, element->pivot.y));
            element->buildFrame();
            // A hook may have run another interface (another window's run): this frame goes on here.
            makeCurrent();
        }
    } catch (...) {
        // The frame is ended before the error leaves: the context must not stay inside a frame.
        makeCurrent();
        unwindFrame();
        ImGui::Render();
        throw;
    }
    ImGui::Render();
    // Dear ImGui asks a few seconds after a window was moved, resized or folded, as it would have
    // written the file itself.
    if (ImGui::GetIO().WantSaveIniSettings) saveLayout();
}

void UIManager::render(Camera& camera) {
    makeCurrent();
    ImDrawData* drawData = ImGui::GetDrawData();
    if (!drawData) return;
    ImGui_ImplOpenGL3_RenderDrawData(drawData);
}

void UIManager::requireNoFrame(const char* what) const {
    if (context->WithinFrameScope)
        throw std::runtime_error(std::string(what) +
                                 ": fonts can't be added while the interface builds its frame; set them before "
                                 "the window runs or between frames");
}

ImFont* UIManager::addFont(const std::string& path, float pixelSize, int builderFlags) {
    std::string why;
    // A refused file's bytes go with this pointer: only files that fonts use are kept.
    std::shared_ptr<const FontFileBytes> file = fontFiles.read(path, why);
    FontFit fit;
    if (file) {
        fit = checkFont(file->bytes.data(), file->bytes.size(), pixelSize, static_cast<unsigned>(builderFlags));
        why = fit.refusal;
        if (why.empty() && atlasGlyphArea + fit.glyphArea > atlasGlyphAreaBudget)
            why = "the font atlas has no room left for its glyphs at " + std::to_string(int(pixelSize)) + " px";
    }
    if (!why.empty()) {
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "Unable to load the font file \"%s\": %s; using the default font",
                    path.c_str(), why.c_str());
        return nullptr;
    }
    atlasGlyphArea += fit.glyphArea;
    fontFiles.keep(file);
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;

    ImFontConfig config;
    config.FontBuilderFlags = static_cast<unsigned int>(builderFlags);
    const std::size_t slash = path.find_last_of('/');
    std::snprintf(config.Name, sizeof config.Name, "%s, %.0fpx",
                  path.c_str() + (slash == std::string::npos ? 0 : slash + 1), pixelSize);
    // Marked as the atlas's own while added, or Dear ImGui copies the bytes for each font; the
    // cache owns them and outlives the context.
    config.FontDataOwnedByAtlas = true;
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(file->bytes.data()),
                                              static_cast<int>(file->bytes.size()), pixelSize, &config);
    atlas.ConfigData.back().FontDataOwnedByAtlas = false;
    fontsChanged = true;
    return font;
}

namespace {

float fontPixelSize(float sizePx) {
    // The size itself is checked, not its rounding: the message names the sizes accepted.
    if (!(sizePx >= 1.0f && sizePx <= maxFontSizePx))
        throw std::invalid_argument("Font size must be between 1 and " + std::to_string(int(maxFontSizePx)) +
                                    " px, got " + std::to_string(sizePx));
    return std::floor(sizePx + 0.1f);
}

// The manager's style starts with Dear ImGui's own sizes, and only the font scale changes them:
// they are set from those each time. Scaled again at each call they would grow until Dear ImGui's
// rounding of them overflows int, and its next frame aborts on a negative minimum window size.
void setStyleScale(float factor) {
    ImGuiStyle scaled;
    scaled.ScaleAllSizes(factor);
    // The sizes that ScaleAllSizes scales, and nothing else of the style.
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = scaled.WindowPadding;
    style.WindowRounding = scaled.WindowRounding;
    style.WindowMinSize = scaled.WindowMinSize;
    style.ChildRounding = scaled.ChildRounding;
    style.PopupRounding = scaled.PopupRounding;
    style.FramePadding = scaled.FramePadding;
    style.FrameRounding = scaled.FrameRounding;
    style.ItemSpacing = scaled.ItemSpacing;
    style.ItemInnerSpacing = scaled.ItemInnerSpacing;
    style.CellPadding = scaled.CellPadding;
    style.TouchExtraPadding = scaled.TouchExtraPadding;
    style.IndentSpacing = scaled.IndentSpacing;
    style.ColumnsMinSpacing = scaled.ColumnsMinSpacing;
    style.ScrollbarSize = scaled.ScrollbarSize;
    style.ScrollbarRounding = scaled.ScrollbarRounding;
    style.GrabMinSize = scaled.GrabMinSize;
    style.GrabRounding = scaled.GrabRounding;
    style.LogSliderDeadzone = scaled.LogSliderDeadzone;
    style.TabRounding = scaled.TabRounding;
    style.TabMinWidthForCloseButton = scaled.TabMinWidthForCloseButton;
    style.DisplayWindowPadding = scaled.DisplayWindowPadding;
    style.DisplaySafeAreaPadding = scaled.DisplaySafeAreaPadding;
    style.MouseCursorScale = scaled.MouseCursorScale;
}

void checkFontPath(const std::string& path, const char* parameter) { ut::checkPathArgument(path, parameter); }

} // namespace

void UIManager::setDefaultFont(const std::string& fontPath, float sizePx, const std::string& italicPath,
                               const std::string& boldPath) {
    requireNoFrame("setDefaultFont");
    const float pixels = fontPixelSize(sizePx);
    checkFontPath(fontPath, "fontPath");
    checkFontPath(italicPath, "italicPath");
    checkFontPath(boldPath, "boldPath");
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    ImFont* font = addFont(fontPath, pixels, 0);
    // Whole steps of 13 px, and never below 1: a zero scale breaks every style size. A refused
    // file draws in the font already there, whose scale stays.
    if (font) setStyleScale(std::max(1.0f, std::floor(sizePx / 13.0f)));
    // The first font added is the default one; when Dear ImGui's own came first (fonts set
    // after the first frame), the first font set here takes its place.
    if (font && !defaultFontSet) {
        ImGui::GetIO().FontDefault = font;
        defaultFontSet = true;
    }
    italicFont = addFont(italicPath.empty() ? fontPath : italicPath, pixels, italicPath.empty() ? 0x40 : 0);
    boldFont = addFont(boldPath.empty() ? fontPath : boldPath, pixels, boldPath.empty() ? 0x20 : 0);
    ImGui::SetCurrentContext(previous);
}

void UIManager::setHeadingFont(int level, const std::string& fontPath, float sizePx, bool showSeparator) {
    if (level < 1 || level > 3) throw std::invalid_argument("Heading levels are 1, 2 and 3");
    requireNoFrame("setHeadingFont");
    const float pixels = fontPixelSize(sizePx);
    checkFontPath(fontPath, "fontPath");
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    headingFonts[level - 1] = addFont(fontPath, pixels, 0);
    headingSeparators[level - 1] = showSeparator;
    ImGui::SetCurrentContext(previous);
}

void UIManager::markdown(std::string_view text) {
    // The drawing ends at a NUL: the rest of the text would vanish without a word.
    if (text.find('\0') != std::string_view::npos) throw std::invalid_argument("embedded null character");
    requireInterfaceFrame("markdown");
    renderMarkdown(text.data(), text.size());
}

std::string UIManager::elementWindow(const UIElement& element, const std::string& title, int& flags) {
    requireInterfaceFrame("elementWindow");
    const WindowChoice choice = windowNames.choose(element.windowToken, title);
    ImGuiContext& g = *context;
    const bool placed = g.NextWindowData.Flags & ImGuiNextWindowDataFlags_HasPos;
    const bool sized = g.NextWindowData.Flags & ImGuiNextWindowDataFlags_HasSize;
    if (!choice.previous.empty()) {
        if (ImGuiWindow* from = ImGui::FindWindowByName(choice.previous.c_str())) {
            if (!placed) ImGui::SetNextWindowPos(from->Pos);
            if (!sized) ImGui::SetNextWindowSize(from->SizeFull);
            ImGui::SetNextWindowCollapsed(from->Collapsed);
        }
    } else if (choice.firstInPool) {
        // Shown as a new window, not where a deleted element left the pool window.
        if (!placed) ImGui::SetNextWindowPos(ImVec2(newWindowPlace, newWindowPlace));
        ImGui::SetNextWindowCollapsed(false);
    }
    if (choice.pooled) flags |= ImGuiWindowFlags_NoSavedSettings;
    return choice.name;
}

std::shared_ptr<InGameText> UIManager::createInGameText() {
    py::gil_scoped_acquire gil;
    std::shared_ptr<UIElement> element = createElement(py::type::of<InGameText>(), py::tuple());
    return std::static_pointer_cast<InGameText>(element);
}

std::shared_ptr<UIManager> findUIManager(Window& window) {
    for (const auto& component : window.Manager<Component>::getElements())
        if (auto manager = std::dynamic_pointer_cast<UIManager>(component)) return manager;
    return nullptr;
}

void requireInterfaceFrame(const char* what) {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g || !g->WithinFrameScope)
        throw std::runtime_error(std::string(what) +
                                 " can only be called while an interface builds its frame, from a UIElement's buildFrame");
}

void checkWindowFlags(int flags) {
    // Bits 0-16 and 18-20; the others are Dear ImGui's own.
    constexpr int publicFlags = 0x1DFFFF;
    if (flags & ~publicFlags)
        throw std::invalid_argument("Window flags " + std::to_string(flags) +
                                    " hold bits outside Dear ImGui's public window flags");
}

void image(Texture& texture, glm::vec2 size, glm::vec2 uv0, glm::vec2 uv1, Color tint, Color border) {
    requireInterfaceFrame("image");
    checkFiniteSize(size);
    ImGui::Image(textureId(texture), ImVec2(size.x, size.y), ImVec2(uv0.x, uv0.y), ImVec2(uv1.x, uv1.y),
                 toImVec4(tint), toImVec4(border));
}

namespace {

// Dear ImGui names an image button by its texture alone: a second button of the texture in a
// window would take the first one's identity and never report a click. The n-th button of a
// texture drawn in a frame, under one id stack, is named by the texture and n, the first one
// as Dear ImGui names it.
ImGuiID imageButtonId(ImGuiWindow* window, ImTextureID texture) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    ImGui::PushID(texture);
    const ImGuiID frameKey = window->GetID("#image frame"), countKey = window->GetID("#image count");
    if (storage->GetInt(frameKey, -1) != ImGui::GetFrameCount()) {
        storage->SetInt(frameKey, ImGui::GetFrameCount());
        storage->SetInt(countKey, 0);
    }
    const int n = storage->GetInt(countKey, 0);
    storage->SetInt(countKey, n + 1);
    if (n > 0) ImGui::PushID(n);
    const ImGuiID id = window->GetID("#image");
    if (n > 0) ImGui::PopID();
    ImGui::PopID();
    return id;
}

// An image button, with `extraPadding` added to the frame padding on each side.
bool imageButtonOf(Texture& texture, glm::vec2 imageSize, glm::vec2 uv0, glm::vec2 uv1, int framePadding,
                   glm::vec2 extraPadding, Color background, Color tint) {
    const ImTextureID id = textureId(texture);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiID buttonId = imageButtonId(window, id);
    ImVec2 padding = framePadding >= 0 ? ImVec2(float(framePadding), float(framePadding)) : ImGui::GetStyle().FramePadding;
    padding.x += extraPadding.x;
    padding.y += extraPadding.y;
    return ImGui::ImageButtonEx(buttonId, id, ImVec2(imageSize.x, imageSize.y), ImVec2(uv0.x, uv0.y),
                                ImVec2(uv1.x, uv1.y), padding, toImVec4(background), toImVec4(tint));
}

} // namespace

bool imageButton(Texture& texture, glm::vec2 size, glm::vec2 uv0, glm::vec2 uv1, int framePadding, Color background,
                 Color tint) {
    requireInterfaceFrame("image_button");
    checkFiniteSize(size);
    return imageButtonOf(texture, size, uv0, uv1, framePadding, glm::vec2(0.0f), background, tint);
}

FittedImage fitImage(glm::ivec2 textureSize, glm::vec2 size) {
    // No aspect ratio without a size: the image takes the whole button.
    if (textureSize.x <= 0 || textureSize.y <= 0 || !(size.y != 0.0f)) return {size, glm::vec2(0.0f)};
    const float ratio = float(textureSize.x) / float(textureSize.y);
    if (ratio > size.x / size.y) {
        const float spare = size.y - size.x / ratio;
        return {glm::vec2(size.x, size.y - spare), glm::vec2(0.0f, spare * 0.5f)};
    }
    const float spare = size.x - ratio * size.y;
    return {glm::vec2(size.x - spare, size.y), glm::vec2(spare * 0.5f, 0.0f)};
}

bool imageButtonFixedRatio(Texture& texture, glm::vec2 size, int framePadding, Color background, Color tint) {
    requireInterfaceFrame("image_button_fixed_ratio");
    checkFiniteSize(size);
    const FittedImage fitted = fitImage(texture.size, size);
    return imageButtonOf(texture, fitted.imageSize, glm::vec2(0.0f), glm::vec2(1.0f), framePadding, fitted.extraPadding,
                         background, tint);
}
