// The game in a window, under a virtual X display with Mesa's software renderer.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/support/XvfbDisplay.h"
#include "support/ChildProcess.h"
#include "support/MissingPart.h"

namespace quillet {
namespace {

using test::ChildProcess;
using test::ExecutablePath;

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

std::optional<Image> ReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Image out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return std::nullopt;
    return out;
}

/// The suite's own X display (an Xvfb started on a free number); its error when it has none.
std::string DisplayError() {
    auto& display = test::XvfbDisplay::Shared();
    return display.ok() ? "" : display.error();
}

/// Runs the client on the suite's display; the lines it printed, and its exit code.
struct ClientRun {
    std::vector<std::string> lines;
    int exit = -1;
};

ClientRun RunClient(const std::vector<std::string>& args, double seconds) {
    ChildProcess p(ExecutablePath("quillet"), args);
    ClientRun r;
    while (auto line = p.ReadLine(seconds)) r.lines.push_back(*line);
    r.exit = p.Wait(seconds);
    return r;
}

std::filesystem::path TempFolder(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("quillet-client-test-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(ClientProcess, AnAutoplayedIoMatchIsDrawnAndCaptured) {
    if (auto error = DisplayError(); !error.empty()) QUILLET_SKIP_OR_FAIL(error);
    auto dir = TempFolder("io");
    std::string shot = (dir / "io.png").string();
    // A fresh data folder: a match asked for on the command line is not held by the first
    // start's sign-in question (it plays as a guest).
    ClientRun r =
        RunClient({"--autoplay", "--quick-play", "io", "--name", "Tester", "--screenshot", shot,
                   "--after", "15", "--quit-after", "16", "--data-dir", (dir / "data").string()},
                  120);
    std::string all;
    for (auto& l : r.lines) all += l + "\n";
    ASSERT_EQ(r.exit, 0) << all;

    unsigned long long frames = 0;
    for (auto& l : r.lines) std::sscanf(l.c_str(), "quillet: rendered %llu frames", &frames);
    EXPECT_GE(frames, 30u) << all;

    auto image = ReadPng(shot);
    ASSERT_TRUE(image) << "no readable PNG at " << shot;
    EXPECT_EQ(image->width, 1280);
    EXPECT_EQ(image->height, 720);
    // Neither blank nor one colour: a lit arena with characters has many colours and contrast.
    std::set<uint32_t> colours;
    double sum = 0, sumSq = 0;
    const size_t pixels = image->rgb.size() / 3;
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char* p = &image->rgb[i * 3];
        colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        double y = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        sum += y;
        sumSq += y * y;
    }
    double mean = sum / pixels, deviation = std::sqrt(sumSq / pixels - mean * mean);
    EXPECT_GT(colours.size(), 200u);
    EXPECT_GT(deviation, 12.0);
    EXPECT_GT(mean, 20.0);
    std::filesystem::remove_all(dir);
}

TEST(ClientProcess, AScreenshotThatCannotBeWrittenEndsWithExitCodeOne) {
    if (auto error = DisplayError(); !error.empty()) QUILLET_SKIP_OR_FAIL(error);
    auto dir = TempFolder("bad");
    ClientRun r = RunClient({"--screenshot", "/nonexistent-folder/shot.png", "--after", "0.5",
                             "--quit-after", "20", "--data-dir", (dir / "data").string()},
                            60);
    EXPECT_EQ(r.exit, 1);
    std::filesystem::remove_all(dir);
}

/// A first start on a fresh data folder asks how to sign in; the player takes the guest.
constexpr const char* kAnswerSignInAsGuest =
    "until Sign In Popup\n"
    "press Popup Canvas Over Fade/Sign In Popup/Panel/Guest\n";

/// Where the window tests leave their pictures: the build folder, to be looked at.
std::filesystem::path PictureFolder() {
    auto dir = std::filesystem::current_path() / "pictures";
    std::filesystem::create_directories(dir);
    return dir;
}

/// What a picture of the arena must show: many colours and contrast, and mostly the arena's
/// green floor (not the lobby's navy, not a void), lit or dimmed under a menu.
void ExpectArenaPicture(const std::string& path) {
    auto image = ReadPng(path);
    ASSERT_TRUE(image) << "no readable PNG at " << path;
    EXPECT_EQ(image->width, 1280);
    EXPECT_EQ(image->height, 720);
    std::set<uint32_t> colours;
    double sum = 0, sumSq = 0;
    size_t green = 0;
    const size_t pixels = image->rgb.size() / 3;
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char* p = &image->rgb[i * 3];
        colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        double y = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        sum += y;
        sumSq += y * y;
        // The floor by its hue: the io death menu's backdrop may dim the arena behind it.
        green += p[1] > p[0] + 5 && p[1] > p[2] + 5 && p[1] > 30;
    }
    double mean = sum / pixels, deviation = std::sqrt(sumSq / pixels - mean * mean);
    EXPECT_GT(colours.size(), 500u) << path;
    EXPECT_GT(deviation, 12.0) << path;
    EXPECT_GT(mean, 40.0) << path;
    EXPECT_GT(static_cast<double>(green) / pixels, 0.3) << path << ": too little arena floor";
}

/// Each mode's match, early and late: the pictures come about 5 s and 60 s into the fight, counted
/// in game time from the moment the match's HUD shows, so a slow lobby or a loaded machine does not
/// move them. An io hero that falls a second time leaves the match (the autoplay driver revives
/// once), so the late io picture comes at 10 s. Both runs go side by side.
class ModePictures : public ::testing::TestWithParam<const char*> {};

TEST_P(ModePictures, TheMatchIsDrawnEarlyAndLate) {
    if (auto error = DisplayError(); !error.empty()) QUILLET_SKIP_OR_FAIL(error);
    std::string mode = GetParam();
    auto dir = TempFolder("mode-" + mode);
    struct Shot {
        int into;
        std::string path;
    };
    std::vector<Shot> shots;
    int late = mode == "io" ? 10 : 60;
    for (int into : {5, late})
        shots.push_back(
            {into, (PictureFolder() / (mode + "-" + std::to_string(into) + "s.png")).string()});
    std::vector<std::unique_ptr<ChildProcess>> runs;
    for (const Shot& shot : shots) {
        const std::string script = (dir / ("shot-" + std::to_string(shot.into) + ".txt")).string();
        std::ofstream(script) << "timeout 150\nuntil Fixed HUD Canvas\nwait " << shot.into
                              << "\nscreenshot " << shot.path << "\nquit\n";
        std::filesystem::remove(shot.path);
        runs.push_back(std::make_unique<ChildProcess>(
            ExecutablePath("quillet"),
            std::vector<std::string>{"--autoplay", "--quick-play", mode, "--name", "Tester",
                                     "--ui-script", script, "--quit-after",
                                     std::to_string(shot.into + 150), "--data-dir",
                                     (dir / ("data-" + std::to_string(shot.into))).string()}));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        std::string all;
        while (auto line = runs[i]->ReadLine(180)) all += *line + "\n";
        EXPECT_EQ(runs[i]->Wait(60), 0) << all;
        ExpectArenaPicture(shots[i].path);
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(EachMode, ModePictures, ::testing::Values("f4a", "team", "io"));

TEST(ClientProcess, AUiScriptPlaysTheLobbyByWidgetNamesAndAPictureWaitsForItsScreen) {
    if (auto error = DisplayError(); !error.empty()) GTEST_SKIP() << error;
    auto dir = TempFolder("script");
    std::string scripted = (PictureFolder() / "script-match.png").string();
    std::string when = (PictureFolder() / "when-match.png").string();
    std::string script = (dir / "play.txt").string();
    {
        std::ofstream out(script);
        out << "# the player's part\n"
            << kAnswerSignInAsGuest << "until Nickname Popup\n"
            << "type Popup Canvas/Nickname Popup/Panel/Field = Mina\n"
            << "press Popup Canvas/Nickname Popup/Panel/Change\n"
            << "press Outgame Main Canvas/Bottom/Battle\n"
            << "press Popup Canvas/Start Popup/Panel/Ranked/Play\n"
            << "press Popup Canvas/Mode Popup/Panel/F4A\n"
            << "until Fixed HUD Canvas\n"
            << "screenshot " << scripted << "\n"
            << "wait 3\n"
            << "quit\n";
    }
    std::filesystem::remove(scripted);
    std::filesystem::remove(when);
    ClientRun r =
        RunClient({"--ui-script", script, "--screenshot", when, "--screenshot-when",
                   "Fixed HUD Canvas", "--quit-after", "90", "--data-dir", (dir / "data").string()},
                  120);
    std::string all;
    for (auto& l : r.lines) all += l + "\n";
    ASSERT_EQ(r.exit, 0) << all;
    for (const auto& path : {scripted, when}) {
        auto image = ReadPng(path);
        ASSERT_TRUE(image) << path;
        EXPECT_EQ(image->width, 1280);
        EXPECT_EQ(image->height, 720);
    }
    // A script that cannot be read as commands ends the run before a window opens.
    {
        std::ofstream out(script);
        out << "click OK\n";
    }
    ClientRun bad = RunClient({"--ui-script", script, "--data-dir", (dir / "data").string()}, 30);
    EXPECT_EQ(bad.exit, 2);
    std::filesystem::remove_all(dir);
}

TEST(ClientProcess, AFreshStartAsksHowToSignInOverTheBlackLobbyAndKeepsTheAnswer) {
    if (auto error = DisplayError(); !error.empty()) GTEST_SKIP() << error;
    auto dir = TempFolder("sign-in");
    const std::string asked = (PictureFolder() / "sign-in.png").string();
    std::filesystem::remove(asked);
    const std::string data = (dir / "data").string();
    std::string script = (dir / "first.txt").string();
    {
        // The question waits for the press; the desktop's games service then signs the new
        // player in, who is asked for a name.
        std::ofstream out(script);
        out << "timeout 60\n"
            << "until Sign In Popup\n"
            << "wait 2\n"
            << "screenshot " << asked << "\n"
            << "press Popup Canvas Over Fade/Sign In Popup/Panel/Google\n"
            << "until Nickname Popup\n"
            << "quit\n";
    }
    ClientRun first =
        RunClient({"--ui-script", script, "--quit-after", "90", "--data-dir", data}, 120);
    std::string all;
    for (auto& l : first.lines) all += l + "\n";
    ASSERT_EQ(first.exit, 0) << all;
    auto image = ReadPng(asked);
    ASSERT_TRUE(image) << asked;
    ASSERT_EQ(image->width, 1280);
    // Around it the lobby is still black; the popup in the middle is drawn, with its texts.
    size_t bright = 0;
    for (int y = image->height / 4; y < image->height * 3 / 4; ++y)
        for (int x = image->width / 4; x < image->width * 3 / 4; ++x) {
            const unsigned char* p = &image->rgb[(static_cast<size_t>(y) * image->width + x) * 3];
            bright += p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
    EXPECT_GT(bright, 500u) << asked << ": no popup text in the middle";
    for (auto [x, y] : {std::pair{5, 5}, {image->width - 5, image->height - 5}}) {
        const unsigned char* p = &image->rgb[(static_cast<size_t>(y) * image->width + x) * 3];
        EXPECT_LT(p[0] + p[1] + p[2], 30) << asked << ": the lobby shows before the sign-in";
    }
    // The answer is kept: the next start goes straight to the sign-in.
    {
        std::ofstream out(script);
        out << "timeout 30\nuntil Nickname Popup\nquit\n";
    }
    ClientRun second =
        RunClient({"--ui-script", script, "--quit-after", "60", "--data-dir", data}, 90);
    all.clear();
    for (auto& l : second.lines) all += l + "\n";
    EXPECT_EQ(second.exit, 0) << all;
    std::filesystem::remove_all(dir);
}

/// A picture that is neither blank nor one colour.
size_t Colours(const Image& image) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3 * 7)
        colours.insert(image.rgb[i] << 16 | image.rgb[i + 1] << 8 | image.rgb[i + 2]);
    return colours.size();
}

TEST(ClientProcess, AWholeLoopFromThePopupsToTheResultAndBack) {
    if (auto error = DisplayError(); !error.empty()) GTEST_SKIP() << error;
    auto dir = TempFolder("loop");
    const std::string start = (PictureFolder() / "loop-start.png").string();
    const std::string result = (PictureFolder() / "loop-result.png").string();
    const std::string lobby = (PictureFolder() / "loop-lobby.png").string();
    std::string script = (dir / "loop.txt").string();
    {
        std::ofstream out(script);
        out << "timeout 120\n"
            << kAnswerSignInAsGuest << "until Nickname Popup\n"
            << "type Popup Canvas/Nickname Popup/Panel/Field = Mina\n"
            << "press Popup Canvas/Nickname Popup/Panel/Change\n"
            << "press Outgame Main Canvas/Bottom/Battle\n"
            << "until Start Popup\n"
            << "screenshot " << start << "\n"
            << "press Popup Canvas/Start Popup/Panel/Ranked/Play\n"
            << "press Popup Canvas/Mode Popup/Panel/F4A\n"
            << "until Fixed HUD Canvas\n"
            << "until Game Reward Popup\n"
            << "wait 1\n"
            << "press Popup Canvas/Game Reward Popup/Panel/OK\n"
            << "wait 2.5\n"
            << "until Result Popup\n"
            << "screenshot " << result << "\n"
            << "press Popup Canvas/Result Popup/Panel/OK\n"
            << "wait 1\n"
            << "screenshot " << lobby << "\n"
            << "quit\n";
    }
    ClientRun r =
        RunClient({"--ui-script", script, "--autoplay", "--fight-seconds", "10", "--quit-after",
                   "150", "--data-dir", (dir / "data").string(), "--log-level", "info"},
                  200);
    std::string all;
    for (auto& l : r.lines) all += l + "\n";
    ASSERT_EQ(r.exit, 0) << all;
    // Each step waited for its screen: the script would have failed the run otherwise.
    for (const auto& path : {start, result, lobby}) {
        auto image = ReadPng(path);
        ASSERT_TRUE(image) << path;
        EXPECT_GT(Colours(*image), 60u) << path;
    }
    std::filesystem::remove_all(dir);
}

/// How many colours a rect of the picture holds (a drawn figure many, a flat card a handful).
size_t ColoursIn(const Image& image, int x0, int y0, int x1, int y1) {
    std::set<uint32_t> colours;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
            colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    return colours.size();
}

TEST(ClientProcess, TheCollectionABoxOpeningAndTheShopAreDrawnWithTheirPictures) {
    if (auto error = DisplayError(); !error.empty()) GTEST_SKIP() << error;
    auto dir = TempFolder("collection");
    const std::string lobby = (PictureFolder() / "lobby-main.png").string();
    const std::string inventory = (PictureFolder() / "collection-inventory.png").string();
    const std::string opened = (PictureFolder() / "collection-box-open.png").string();
    const std::string shop = (PictureFolder() / "collection-shop.png").string();
    std::string script = (dir / "collection.txt").string();
    {
        std::ofstream out(script);
        out << "timeout 90\n"
            << kAnswerSignInAsGuest << "until Outgame Main Canvas\n"
            << "wait 2\n"
            << "back\n"
            << "wait 1.5\n"
            << "screenshot " << lobby << "\n"
            << "press Outgame Main Canvas/Bottom/Inventory\n"
            << "until Inventory Popup\n"
            << "wait 1\n"
            << "screenshot " << inventory << "\n"
            << "press Popup Canvas/Inventory Popup/Panel/Tabs/Boxes\n"
            << "wait 0.5\n"
            << "press Popup Canvas/Inventory Popup/Panel/Boxes/Open\n"
            << "until Box Open Popup\n"
            << "wait 1.2\n"
            << "screenshot " << opened << "\n"
            << "press Popup Canvas/Box Open Popup/Panel/OK\n"
            << "wait 0.5\n"
            << "press Popup Canvas/Inventory Popup/Panel/Close\n"
            << "wait 0.5\n"
            << "press Outgame Main Canvas/Bottom/Shop\n"
            << "until Shop Popup\n"
            << "wait 1\n"
            << "screenshot " << shop << "\n"
            << "quit\n";
    }
    for (const auto& path : {lobby, inventory, opened, shop}) std::filesystem::remove(path);
    ClientRun r = RunClient({"--ui-script", script, "--name", "Mina", "--quit-after", "120",
                             "--data-dir", (dir / "data").string()},
                            150);
    std::string all;
    for (auto& l : r.lines) all += l + "\n";
    ASSERT_EQ(r.exit, 0) << all;
    for (const auto& path : {lobby, inventory, opened, shop}) {
        auto image = ReadPng(path);
        ASSERT_TRUE(image) << path;
        EXPECT_GT(Colours(*image), 60u) << path;
    }
    // The lobby's middle holds the selected hero drawn in 3D on its stand, not an empty panel.
    auto main = ReadPng(lobby);
    ASSERT_TRUE(main);
    EXPECT_GT(ColoursIn(*main, main->width * 2 / 5, main->height / 5, main->width * 3 / 5,
                        main->height * 4 / 5),
              150u)
        << lobby;
    // The first card's thumbnail and the opened box's card show a rendered hero, not a blank.
    auto cards = ReadPng(inventory);
    auto box = ReadPng(opened);
    ASSERT_TRUE(cards && box);
    EXPECT_GT(ColoursIn(*cards, 100, 165, 320, 385), 150u) << inventory;
    EXPECT_GT(ColoursIn(*box, 305, 125, 525, 345), 150u) << opened;
    std::filesystem::remove_all(dir);
}

TEST(ClientProcess, BadArgumentsEndWithExitCodeTwo) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--quick-play", "chess"},
                                          {"--private", "Ann#1234"},
                                          {"--windowed", "big"},
                                          {"--room", "not a host"},
                                          {"--ui-script", "/nonexistent/script.txt"},
                                          {"--screenshot-when", "Outgame Main Canvas"}}) {
        ChildProcess p(ExecutablePath("quillet"), args);
        while (p.ReadLine(10)) {
        }
        EXPECT_EQ(p.Wait(10), 2) << args[0];
    }
}

}  // namespace
}  // namespace quillet
