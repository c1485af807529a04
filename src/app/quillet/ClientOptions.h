#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/DeviceInfo.h"
#include "engine/Log.h"
#include "game/match/MatchTypes.h"
#include "services/ads/HouseAdvertNetwork.h"

namespace quillet {

/// How the windowed client was asked to run, from its command line.
struct ClientOptions {
    /// "embedded" (a server in this process, its store in the data folder) or http(s)://HOST:PORT.
    std::string backend = "embedded";
    /// "embedded" (a room server in this process), "region" (the stored server option picks
    /// from the client's region table) or HOST:PORT of a quillet-roomd.
    std::string room = "embedded";
    bool autoplay = false;
    /// For the autoplay driver: revives taken a match, and scripted deaths (fight seconds).
    int ioRevives = 1;
    std::vector<double> ioDeaths;
    std::string screenshot;
    double screenshotAfter = 5.0;
    /// Take the screenshot once the object of this name (a popup, a screen) has been shown and
    /// settled for screenshotHold seconds, instead of at a time.
    std::string screenshotWhen;
    double screenshotHold = 1.5;
    /// A script of presses by widget name (see UiScript) played against the screen.
    std::string uiScript;
    /// Shorter matches: the fight phase lasts this many seconds.
    std::optional<int> fightSeconds;
    std::optional<double> quitAfter;
    std::string dataDir;
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool showFps = false;
    Platform platform = Platform::Desktop;
    /// The lobby's start, until its screens exist: public quick play in a mode...
    std::optional<GameplayModeType> quickPlay;
    /// ...or a friend room, created or joined.
    std::string privateRoom;
    bool createPrivate = false;
    std::string nickname;
    bool studio = false;
    /// The studio saves a picture of every skin into the working folder, then ends.
    bool studioCaptureAll = false;
    std::optional<uint64_t> seed;
    std::string contentDir;
    LogLevel logLevel = LogLevel::Warning;
    /// The device's games service (sign-in with it, binding a guest, achievements).
    bool gamesService = true;
    /// How the house advert network's adverts end: shown to the player (the default), or decided
    /// at once (the default with --autoplay).
    ads::HouseAdvertMode adverts = ads::HouseAdvertMode::Interactive;
};

/// Parses the command line. Returns the exit code to end with when the process should stop here
/// (help shown: 0; bad arguments: 2, with the reason on standard error).
std::optional<int> ParseClientOptions(int argc, char** argv, ClientOptions& out);

}  // namespace quillet
