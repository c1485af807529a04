#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <SDL2/SDL.h>

struct ImFont;
struct ImGuiContext;

namespace quillet::render {

class GlyphSet;
class Window;

/// Where the fonts come from and which texts decide the glyphs baked.
struct FontOptions {
    std::filesystem::path latinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::filesystem::path cjkFont = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    /// The face of the collection: 2 is Simplified Chinese, which also holds Hangul.
    int cjkFaceIndex = 2;
    /// Folders whose *.json texts are scanned for the characters to bake (the locale tables and
    /// the screens' content).
    std::vector<std::filesystem::path> textFolders;
    /// Pixel sizes baked; a text is drawn from the smallest one at least as large as it, scaled.
    std::vector<float> sizes{20.0f, 36.0f, 64.0f};
};

/// The Dear ImGui context of the window with its SDL2 and OpenGL 3 backends and the game's fonts
/// (DejaVu Sans for Latin, Noto Sans CJK merged in for Korean and Chinese). A missing font file
/// falls back to ImGui's own font with a warning.
class ImGuiLayer {
public:
    ImGuiLayer();
    ~ImGuiLayer();
    ImGuiLayer(const ImGuiLayer&) = delete;
    ImGuiLayer& operator=(const ImGuiLayer&) = delete;

    /// The content folders the game's texts live in (locale, ui, scenes), for FontOptions.
    static std::vector<std::filesystem::path> DefaultTextFolders();

    /// Makes the context on the window and its current GL context. False with the reason in
    /// `error`.
    bool Init(SDL_Window* window, SDL_GLContext gl, const FontOptions& fonts,
              std::string* error = nullptr);
    /// The same with the game's fonts and texts.
    bool Init(SDL_Window* window, SDL_GLContext gl, std::string* error = nullptr) {
        return Init(window, gl, DefaultFontOptions(), error);
    }
    /// On the game's window, with the game's fonts and texts.
    bool Init(Window& window, std::string* error = nullptr);
    /// Without a window or GL: draw lists are built but not rendered (tests of the painter).
    bool InitHeadless(int width, int height, const FontOptions& fonts);

    /// Passes an event to ImGui; true when ImGui itself wants it (its own windows only).
    bool ProcessEvent(const SDL_Event& event);
    void BeginFrame();
    void EndFrame();

    /// The font to draw a text of this pixel size with (never null once initialised).
    ImFont* FontFor(float pixelSize) const;
    /// Warnings from loading the fonts (a missing file, a bad table), empty when all is well.
    const std::vector<std::string>& warnings() const { return warnings_; }
    /// Characters beyond Latin-1 baked into the atlas.
    size_t extraGlyphs() const { return extraGlyphs_; }
    /// Texts not known at start (player names, typed text) may hold characters the atlas lacks:
    /// they are added at the next BeginFrame, which bakes the atlas again (a missing character
    /// shows as "?" for that one frame). At most kMaxGlyphs characters are ever baked.
    void RequestGlyphs(std::string_view utf8);
    static constexpr size_t kMaxGlyphs = 8000;
    /// In headless mode: the display size used for the next frame.
    void SetDisplaySize(int width, int height);

    /// DejaVu Sans and Noto Sans CJK from their Debian packages, glyphs from DefaultTextFolders.
    static FontOptions DefaultFontOptions();

private:
    void LoadFonts();
    void Rebake();

    ImGuiContext* context_ = nullptr;
    bool backends_ = false;
    bool inFrame_ = false;
    int headlessWidth_ = 1280, headlessHeight_ = 720;
    std::vector<std::pair<float, ImFont*>> fonts_;   // ascending size
    std::vector<uint16_t> latinRanges_, cjkRanges_;  // the atlas reads them until it is built
    FontOptions options_;
    std::unique_ptr<GlyphSet> glyphs_;
    bool rebake_ = false;
    bool framesBegun_ = false;
    std::vector<std::string> warnings_;
    size_t extraGlyphs_ = 0;
};

}  // namespace quillet::render
