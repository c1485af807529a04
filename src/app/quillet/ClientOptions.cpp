/*
 * Turns the client's command line into a ClientOptions. Plain values are written by CLI11 straight
 * into the caller's struct, while words such as the mode, platform and log level land in locals
 * and are converted once parsing has succeeded. Between the two come the checks the parser does
 * not make, such as combinations of options and the shape of sizes and addresses. The result is
 * empty when the client should start, and otherwise holds the exit code to leave with.
 */
#include "ClientOptions.h"

#include <cstdio>
#include <regex>

#include <CLI/CLI.hpp>

#include "game/ai/AutoplayDriver.h"

namespace quillet {

namespace {

// Anything but team or io becomes the f4a deathmatch. The caller passes only words the option's
// check has admitted, and skips the call when the option is absent.
GameplayModeType ModeFromFlag(const std::string& s) {
    if (s == "team") return GameplayModeType::TEAM_DEATHMATCH;
    if (s == "io") return GameplayModeType::F4A_IO;
    return GameplayModeType::F4A_DEATHMATCH;
}

}  // namespace

// An exit code of 0 is a real answer here: after --help the caller must leave, not start the game.
// On such a return the struct may already be partly filled, so its values should not be used.
std::optional<int> ParseClientOptions(int argc, char** argv, ClientOptions& o) {
    CLI::App app{"Quillet, an arena action game"};
    std::string quickPlay, platform = "desktop", windowed, logLevel = "warning";
    bool create = false, join = false;
    uint64_t seed = 0;
    app.add_option("--backend", o.backend, "URL of a quillet-backendd, or embedded (default)");
    app.add_option("--room", o.room,
                   "HOST:PORT of a quillet-roomd, embedded (default), or region (the region "
                   "table of content/client/settings.json)");
    app.add_flag("--autoplay", o.autoplay, "the autoplay driver plays the hero");
    std::string ioRevive = "once", ioDeaths;
    app.add_option("--io-revive", ioRevive,
                   "with --autoplay, the io death menu: take the revive once a match or never")
        ->check(CLI::IsMember({"never", "once"}));
    app.add_option("--io-deaths", ioDeaths,
                   "with --autoplay, fight seconds T1,T2,... at which the hero dies for certain");
    app.add_option("--screenshot", o.screenshot, "write a PNG of the window to FILE");
    app.add_option("--after", o.screenshotAfter,
                   "seconds (wall clock) before the screenshot (default 5)")
        ->check(CLI::NonNegativeNumber);
    auto* when = app.add_option("--screenshot-when", o.screenshotWhen,
                                "take the screenshot once the popup or screen of this name is "
                                "shown (and has settled for 1.5 s)");
    app.add_option("--ui-script", o.uiScript,
                   "play a script of presses by widget name (wait, until, press, type, back, "
                   "screenshot, quit)")
        ->check(CLI::ExistingFile);
    app.add_option("--fight-seconds", o.fightSeconds,
                   "shorter matches: the fight lasts this many seconds")
        ->check(CLI::PositiveNumber);
    app.add_option("--quit-after", o.quitAfter, "quit after this many seconds (wall clock)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--data-dir", o.dataDir,
                   "where preferences and the embedded backend keep their files");
    app.add_option("--windowed", windowed, "window size WxH (default 1280x720)");
    app.add_flag("--fullscreen", o.fullscreen, "full screen");
    app.add_flag("--show-fps", o.showFps, "the frame-rate and ping counter");
    app.add_option("--platform", platform, "which platform rules apply: desktop, android or ios")
        ->check(CLI::IsMember({"desktop", "android", "ios"}));
    app.add_option("--quick-play", quickPlay, "start public matchmaking at once: f4a, team or io")
        ->check(CLI::IsMember({"f4a", "team", "io"}));
    // The parser itself refuses --create or --join without --private, and both together. The
    // remaining case, --private with neither, is checked by hand after parsing.
    auto* priv = app.add_option("--private", o.privateRoom, "a friend room by name");
    auto* c = app.add_flag("--create", create, "create the friend room")->needs(priv);
    auto* j = app.add_flag("--join", join, "join the friend room")->needs(priv);
    c->excludes(j);
    app.add_option("--name", o.nickname, "the display name (without its tail) for a new account");
    app.add_flag("--studio", o.studio, "the skin capture tool instead of the game");
    app.add_flag("--studio-capture-all", o.studioCaptureAll,
                 "the studio saves skin_NNN_01.png of every skin here, then quits");
    app.add_option("--seed", seed, "seed of this device's random source (default: random)");
    app.add_option("--content", o.contentDir, "content folder (default: the game's)");
    app.add_option("--log-level", logLevel, "error, warning, info or debug")
        ->check(CLI::IsMember({"error", "warning", "info", "debug"}));
    // The advert word starts empty, not with a default, because its default depends on --autoplay,
    // which is known only after parsing.
    std::string gamesService = "on", adverts;
    app.add_option("--games-service", gamesService,
                   "the device's games service for sign-in and binding: on (default) or off")
        ->check(CLI::IsMember({"on", "off"}));
    app.add_option("--adverts", adverts,
                   "how adverts end: interactive (default: a card with a countdown and a close "
                   "button), or at once finished (the default with --autoplay), skipped, failed, "
                   "not-ready")
        ->check(CLI::IsMember({"interactive", "finished", "skipped", "failed", "not-ready"}));
    // get_option throws for a name that is not registered, so this line has to stay after the one
    // that adds --screenshot.
    when->needs(app.get_option("--screenshot"));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Prints the help or the error. A help request keeps its code 0, and every other parse
        // error becomes 2, the same code the checks below return.
        int code = app.exit(e);
        return e.get_exit_code() == 0 ? code : 2;
    }
    if (!o.privateRoom.empty() && !create && !join) {
        std::fprintf(stderr, "--private needs --create or --join\n");
        return 2;
    }
    // Both options choose the match to enter at start, so giving both is refused instead of
    // letting one win silently.
    if (!quickPlay.empty() && !o.privateRoom.empty()) {
        std::fprintf(stderr, "--quick-play and --private exclude each other\n");
        return 2;
    }
    if (!windowed.empty()) {
        std::smatch m;
        // The whole text has to match, so "1280x720" gives 1280 and 720, while "1280x" and
        // "1280x720p" are refused. At most five digits are let through, which keeps std::stoi from
        // overflowing. Without the option, the width and height already in the struct stay.
        static const std::regex size(R"((\d{2,5})x(\d{2,5}))");
        if (!std::regex_match(windowed, m, size)) {
            std::fprintf(stderr, "--windowed wants WxH, for example 1280x720\n");
            return 2;
        }
        o.width = std::stoi(m[1]);
        o.height = std::stoi(m[2]);
    }
    // The two keywords pass as they are; anything else must be a single host and port.
    // "localhost:7000" matches, "localhost" does not, and neither does a comma-separated list,
    // since a comma is not among the allowed characters.
    if (o.room != "embedded" && o.room != "region") {
        static const std::regex hostPort(R"([A-Za-z0-9.\-]+:\d{1,5})");
        if (!std::regex_match(o.room, hostPort)) {
            std::fprintf(stderr, "--room wants HOST:PORT, embedded or region\n");
            return 2;
        }
    }
    // Runs even when the option is absent, so ParseDeaths has to accept an empty text.
    if (!AutoplayDriver::ParseDeaths(ioDeaths, o.ioDeaths)) {
        std::fprintf(stderr, "--io-deaths wants ascending seconds like 30,75\n");
        return 2;
    }
    o.ioRevives = ioRevive == "never" ? 0 : 1;
    if (!quickPlay.empty()) o.quickPlay = ModeFromFlag(quickPlay);
    // Only --create is stored. The check above ensures that a named private room without it means
    // --join, so false with an empty room name says nothing about joining.
    o.createPrivate = create;
    o.platform = platform == "android" ? Platform::Android
                 : platform == "ios"   ? Platform::IOS
                                       : Platform::Desktop;
    // Asks whether the option was given instead of testing the value, so that --seed 0 counts as a
    // chosen seed and differs from no seed at all.
    if (app.count("--seed")) o.seed = seed;
    ParseLogLevel(logLevel, o.logLevel);
    o.gamesService = gamesService == "on";
    // The player sees the advert they asked for; the computer playing does not wait for one.
    if (adverts.empty()) adverts = o.autoplay ? "finished" : "interactive";
    // By now the word is either one the option's check admitted or one of the two defaults, so the
    // result is used without a test. A new advert word has to be added both to that check and to
    // ParseHouseAdvertMode.
    o.adverts = *ads::ParseHouseAdvertMode(adverts);
    return std::nullopt;
}

}  // namespace quillet
