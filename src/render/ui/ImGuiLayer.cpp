/*
 * Owns one ImGui context and takes it through start, frames and shutdown, either with the SDL2 and
 * OpenGL 3 backends or headless. Init first gathers the glyphs of the game's texts, then loads the
 * fonts with ranges made from them. After that each frame runs BeginFrame, drawing, EndFrame.
 * Characters requested later only mark the atlas as stale, and the next BeginFrame rebuilds it
 * before ImGui's frame opens. The flags backends_, inFrame_ and rebake_ decide which of these
 * steps apply.
 */
#include "render/ui/ImGuiLayer.h"

#include <algorithm>

#include "BuildPaths.h"
#include "backends/imgui_impl_opengl3.h"
#include "backends/imgui_impl_sdl.h"
#include "imgui.h"
#include "render/Window.h"
#include "render/ui/GlyphSet.h"

namespace quillet::render {

// LoadFonts passes the uint16_t vectors to ImGui through a cast, which only holds while both types
// have the same size.
static_assert(sizeof(ImWchar) == sizeof(uint16_t), "glyph ranges are built as 16-bit code points");

ImGuiLayer::ImGuiLayer() : glyphs_(std::make_unique<GlyphSet>()) {}

// The order matters: an open frame is ended first, and the backends shut down while their context
// still exists. The OpenGL backend frees GL objects here, so the GL context must outlive this
// layer.
ImGuiLayer::~ImGuiLayer() {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    if (inFrame_) ImGui::EndFrame();
    if (backends_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext(context_);
}

std::vector<std::filesystem::path> ImGuiLayer::DefaultTextFolders() {
    std::filesystem::path content = QUILLET_CONTENT_DIR;
    return {content / "locale", content / "ui", content / "scenes", content / "templates"};
}

FontOptions ImGuiLayer::DefaultFontOptions() {
    FontOptions o;
    o.textFolders = DefaultTextFolders();
    return o;
}

bool ImGuiLayer::Init(SDL_Window* window, SDL_GLContext gl, const FontOptions& fonts,
                      std::string* error) {
    if (context_) {
        if (error) *error = "the ImGui layer is already initialised";
        return false;
    }
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini next to the player's working folder
    io.LogFilename = nullptr;
    // The pointer's look belongs to the game (the joysticks hide it while aiming).
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    ImGui::StyleColorsDark();
    options_ = fonts;
    // The texts must be scanned before LoadFonts, which takes its ranges from the set as it stands
    // then.
    for (const auto& folder : options_.textFolders) {
        std::string folderError;
        glyphs_->AddJsonFolder(folder, &folderError);
        if (!folderError.empty()) warnings_.push_back("font glyphs: " + folderError);
    }
    LoadFonts();
    if (!window || !gl || !ImGui_ImplSDL2_InitForOpenGL(window, gl)) {
        if (error) *error = "the ImGui SDL2 backend did not start";
        return false;
    }
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        // The destructor skips the backends while backends_ is false, so the SDL2 one is undone
        // here.
        ImGui_ImplSDL2_Shutdown();
        if (error) *error = "the ImGui OpenGL 3 backend did not start";
        return false;
    }
    backends_ = true;
    return true;
}

bool ImGuiLayer::Init(Window& window, std::string* error) {
    return Init(window.sdl(), window.gl(), DefaultFontOptions(), error);
}

bool ImGuiLayer::InitHeadless(int width, int height, const FontOptions& fonts) {
    if (context_) return false;
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    options_ = fonts;
    for (const auto& folder : options_.textFolders) {
        std::string folderError;
        glyphs_->AddJsonFolder(folder, &folderError);
        if (!folderError.empty()) warnings_.push_back("font glyphs: " + folderError);
    }
    LoadFonts();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);  // builds the atlas, as a renderer would
    SetDisplaySize(width, height);
    return true;
}

// Only stores the size; BeginFrame copies it into ImGui's IO when there are no backends.
void ImGuiLayer::SetDisplaySize(int width, int height) {
    headlessWidth_ = width;
    headlessHeight_ = height;
}

void ImGuiLayer::LoadFonts() {
    const FontOptions& options = options_;
    ImGuiIO& io = ImGui::GetIO();
    // The split at 0x2500 keeps the two fonts from supplying the same character. Code points above
    // 0xFFFF appear in neither list, though extraGlyphs_ counts them.
    latinRanges_ = glyphs_->Ranges(0x20, 0x24FF);
    cjkRanges_ = glyphs_->Ranges(0x2500, 0xFFFF);
    extraGlyphs_ = glyphs_->Beyond(0xFF).size();
    fonts_.clear();

    std::error_code ec;
    bool haveLatin = std::filesystem::exists(options.latinFont, ec);
    bool haveCjk = std::filesystem::exists(options.cjkFont, ec);
    // Rebake clears rebake_ only after this returns, so a missing font is reported at the first
    // load and not again at each rebake.
    bool first = !rebake_;
    if (!haveLatin && first)
        warnings_.push_back("font " + options.latinFont.string() +
                            " is missing; using ImGui's default font");
    if (!haveCjk && first)
        warnings_.push_back("font " + options.cjkFont.string() +
                            " is missing; Korean and Chinese texts will show as boxes");

    std::vector<float> sizes = options.sizes;
    if (sizes.empty()) sizes.push_back(22.0f);
    // FontFor relies on ascending sizes.
    std::sort(sizes.begin(), sizes.end());
    for (float size : sizes) {
        ImFont* font = nullptr;
        if (haveLatin) {
            ImFontConfig latin;
            latin.OversampleH = 1;  // sizes are drawn near their baked size; keep the atlas small
            latin.PixelSnapH = true;
            font =
                io.Fonts->AddFontFromFileTTF(options.latinFont.c_str(), size, &latin,
                                             reinterpret_cast<const ImWchar*>(latinRanges_.data()));
        }
        if (!font) {
            ImFontConfig fallback;
            fallback.SizePixels = size;
            font = io.Fonts->AddFontDefault(&fallback);
        }
        // A list of size 1 holds just the terminating zero, so there is nothing to merge.
        if (haveCjk && cjkRanges_.size() > 1) {
            ImFontConfig cjk;
            // Merging adds the glyphs to the font added last, so this must directly follow the
            // Latin or fallback font of the same size.
            cjk.MergeMode = true;
            cjk.FontNo = options.cjkFaceIndex;
            cjk.OversampleH = 1;
            cjk.PixelSnapH = true;
            // Noto's CJK glyphs read smaller than DejaVu's Latin at one pixel size: a little
            // larger, lowered to sit on the same baseline.
            cjk.GlyphOffset.y = size * 0.06f;
            if (!io.Fonts->AddFontFromFileTTF(options.cjkFont.c_str(), size * 1.12f, &cjk,
                                              reinterpret_cast<const ImWchar*>(cjkRanges_.data())))
                warnings_.push_back("font " + options.cjkFont.string() + " could not be read");
        }
        fonts_.push_back({size, font});
    }
}

// With sizes 20, 36 and 64, a text of 30 gets the 36 font and one of 80 gets the 64 font, the
// largest there is.
ImFont* ImGuiLayer::FontFor(float pixelSize) const {
    for (const auto& [size, font] : fonts_)
        if (size >= pixelSize) return font;
    return fonts_.empty() ? nullptr : fonts_.back().second;
}

// ImGui receives the event whatever the result; the result tells the caller whether to keep it
// from the game. The capture flags are those ImGui worked out when its latest frame began.
bool ImGuiLayer::ProcessEvent(const SDL_Event& event) {
    if (!context_ || !backends_) return false;
    ImGui::SetCurrentContext(context_);
    ImGui_ImplSDL2_ProcessEvent(&event);
    ImGuiIO& io = ImGui::GetIO();
    switch (event.type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            return io.WantCaptureMouse;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            return io.WantCaptureKeyboard;
        default:
            return false;
    }
}

// The first non-ASCII byte hands the whole text to AddText and ends the loop. Pure ASCII texts
// cost only the scan, and a text whose characters are all in the set causes no rebake.
void ImGuiLayer::RequestGlyphs(std::string_view utf8) {
    for (unsigned char c : utf8)
        if (c >= 0x80) {  // ASCII is always there
            size_t before = glyphs_->size();
            if (before >= kMaxGlyphs) return;
            glyphs_->AddText(utf8);
            if (glyphs_->size() != before) rebake_ = true;
            return;
        }
}

// Clearing the atlas destroys its fonts, and LoadFonts fills fonts_ with new ones. A pointer from
// FontFor must therefore not be kept across a BeginFrame.
void ImGuiLayer::Rebake() {
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    LoadFonts();
    rebake_ = false;
    if (backends_) {
        // Before the first frame the backend has made no texture yet and makes it itself.
        if (framesBegun_) {
            // The texture still holds the old atlas, so it is dropped and made again from the new
            // one.
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        }
    } else {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    }
}

void ImGuiLayer::BeginFrame() {
    if (!context_ || inFrame_) return;
    ImGui::SetCurrentContext(context_);
    // The atlas may only change between frames.
    if (rebake_) Rebake();
    if (backends_) {
        // The backends go before ImGui::NewFrame because they supply the display size, elapsed
        // time and input it reads.
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
    } else {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize =
            ImVec2(static_cast<float>(headlessWidth_), static_cast<float>(headlessHeight_));
        // Headless frames advance by a fixed step, independent of the real clock.
        io.DeltaTime = 1.0f / 60.0f;
    }
    ImGui::NewFrame();
    inFrame_ = true;
    framesBegun_ = true;
}

void ImGuiLayer::EndFrame() {
    if (!context_ || !inFrame_) return;
    ImGui::SetCurrentContext(context_);
    // Render also closes the ImGui frame and builds the draw data. Without backends that data
    // stays available through ImGui::GetDrawData.
    ImGui::Render();
    inFrame_ = false;
    if (backends_) ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace quillet::render
