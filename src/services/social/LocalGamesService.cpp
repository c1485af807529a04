/*
 * Plays the games service from one JSON file, with an in-memory copy of the player and the
 * achievements. Activate() has to come before Authenticate(), which loads or creates the file, and
 * ReportProgress() works only once the user is authenticated. Each accepted report rewrites the
 * whole file through Save(). Failures leave their reason in lastError_, and callbacks run last,
 * inside the call, when the state is already settled.
 */
#include "services/social/LocalGamesService.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace quillet::social {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The file holds one identity and a handful of achievements; anything bigger is damage.
constexpr std::uintmax_t kMaxFileBytes = 1u << 20;
// In bytes, as std::string counts them; exactly 64 is still accepted.
constexpr size_t kMaxAchievementIdLength = 64;

std::string NewUserId() {
    // The platform's own identifier, not a game outcome: the device's entropy, not the seed.
    std::random_device entropy;
    // Four 32-bit draws of eight hex digits each make an identifier of 6 + 32 = 38 characters.
    std::string id = "local-";
    for (int i = 0; i < 4; ++i) id += fmt::format("{:08x}", entropy());
    return id;
}

}  // namespace

LocalGamesService::LocalGamesService(DataPaths paths, SignInOutcome outcome)
    : paths_(std::move(paths)), outcome_(outcome) {}

void LocalGamesService::Authenticate(std::function<void(bool success)> done) {
    bool success = false;
    if (!active_) {
        lastError_ = "the games service is not the active social platform";
    } else if (outcome_ == SignInOutcome::Fail) {
        lastError_ = "sign-in refused";
    } else if (outcome_ == SignInOutcome::SucceedUnauthenticated) {
        // The user is left as it was, so a caller that trusts only the success flag can be told
        // apart from one that reads localUser().
        lastError_.clear();
        success = true;
    } else if (user_.authenticated || LoadOrCreate()) {
        // A user who is already signed in gets here without reading the file again, so the
        // achievements in memory are not replaced.
        lastError_.clear();
        user_.authenticated = true;
        success = true;
    }
    if (done) done(success);
}

void LocalGamesService::ReportProgress(const std::string& achievementId, double progress,
                                       std::function<void(bool accepted)> done) {
    bool accepted = false;
    // Also ensures that Save() has a loaded or newly made identity to write.
    if (!user_.authenticated) {
        lastError_ = "not signed in";
    } else if (achievementId.empty() || achievementId.size() > kMaxAchievementIdLength) {
        lastError_ = "bad achievement identifier";
    } else if (!std::isfinite(progress)) {
        lastError_ = "bad progress";
    } else {
        // Progress never goes back, as on the real services.
        double& stored = achievements_[achievementId];
        // A new achievement starts at 0. With 40 stored, a report of 25 leaves 40 and a report of
        // 130 gives 100.
        stored = std::max(stored, std::clamp(progress, 0.0, 100.0));
        // If saving fails, the report is refused but the raised value stays in memory, and the
        // next successful Save() writes it.
        accepted = Save();
        if (accepted) lastError_.clear();
    }
    if (done) done(accepted);
}

double LocalGamesService::Progress(const std::string& achievementId) const {
    auto it = achievements_.find(achievementId);
    return it == achievements_.end() ? 0.0 : it->second;
}

bool LocalGamesService::LoadOrCreate() {
    const DataPathResult file = paths_.File(kFileName);
    if (!file.ok()) {
        lastError_ = "no data folder: " + file.message;
        return false;
    }
    std::error_code ec;
    if (!fs::exists(file.path, ec)) {
        user_.id = NewUserId();
        user_.userName = "Player";
        achievements_.clear();
        return Save();
    }
    const auto size = fs::file_size(file.path, ec);
    if (ec || size > kMaxFileBytes) {
        lastError_ = fmt::format("{}: unreadable or too large", file.path.string());
        return false;
    }
    std::ifstream in(file.path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, bad JSON yields a discarded value, which is not an object and so fails
    // the check below.
    const json doc = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    const auto fail = [&](const std::string& why) {
        lastError_ = fmt::format("{}: {}; the file is kept as it is", file.path.string(), why);
        return false;
    };
    if (!in || !doc.is_object()) return fail("not a JSON object");
    const auto id = doc.find("userId");
    if (id == doc.end() || !id->is_string() || id->get<std::string>().empty())
        return fail("no user id");
    // Collected in a local map and moved into the member only after every check, so a damaged file
    // changes neither the user nor the achievements.
    std::map<std::string, double> achievements;
    if (auto list = doc.find("achievements"); list != doc.end()) {
        if (!list->is_object()) return fail("achievements are not an object");
        for (const auto& [key, value] : list->items()) {
            if (!value.is_number()) return fail("achievement \"" + key + "\" is not a number");
            achievements[key] = value.get<double>();
        }
    }
    user_.id = id->get<std::string>();
    const auto name = doc.find("userName");
    // Unlike the identifier, a missing or mistyped name is no damage; the default name is used.
    user_.userName = name != doc.end() && name->is_string() ? name->get<std::string>() : "Player";
    achievements_ = std::move(achievements);
    return true;
}

bool LocalGamesService::Save() {
    const DataPathResult file = paths_.File(kFileName);
    if (!file.ok()) {
        lastError_ = "no data folder: " + file.message;
        return false;
    }
    json doc = {
        {"userId", user_.id}, {"userName", user_.userName}, {"achievements", achievements_}};
    // Written beside and renamed over, so a crash never leaves half an identity.
    fs::path temp = file.path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << doc.dump(2);
        // Buffered output may fail only when it is flushed, so this has to come before the check
        // of the stream.
        out.flush();
        if (!out) {
            lastError_ = "cannot write " + temp.string();
            return false;
        }
    }
    std::error_code ec;
    // The stream was closed at the end of the block above, so the complete file is what gets
    // renamed. If this fails, the previous file is still in place.
    fs::rename(temp, file.path, ec);
    if (ec) {
        lastError_ = "cannot replace " + file.path.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace quillet::social
