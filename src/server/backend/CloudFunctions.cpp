#include "server/backend/CloudFunctions.h"

#include <charconv>
#include <map>

#include <fmt/format.h>

#include "server/backend/Accounts.h"
#include "server/backend/Catalog.h"
#include "server/backend/Inventory.h"
#include "server/backend/Leaderboards.h"
#include "server/backend/RequestReader.h"
#include "server/backend/TitleData.h"
#include "server/backend/Wallet.h"
#include "services/backend/wire/BackendErrors.h"

namespace quillet::backendd {

using backend::ErrorKind;
using nlohmann::json;
namespace refusal = backend::refusal;

namespace {

using Function = CloudFunctions::Outcome (*)(OperationContext&, const json&);

const std::map<std::string, Function, std::less<>> kFunctions = {
    {"gameStart", &CloudFunctions::GameStart},
    {"gameComplete", &CloudFunctions::GameComplete},
    {"boxOpenNormal", &CloudFunctions::BoxOpenNormal},
    {"receiveDoubleReward", &CloudFunctions::ReceiveDoubleReward},
    {"receiveWeeklyReward", &CloudFunctions::ReceiveWeeklyReward},
};

CloudFunctions::Outcome Refuse(std::string_view name, std::string message) {
    CloudFunctions::Outcome out;
    out.refusal = name;
    out.message = std::move(message);
    return out;
}

std::optional<int> TitleInt(OperationContext& c, const std::string& key) {
    auto text = TitleData::GetOne(c.tx, key);
    if (!text) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

/// The rating the player holds this season, or the starting rating.
int CurrentElo(OperationContext& c, long long version) {
    auto value = Leaderboards::Value(c.tx, kRating, version, c.playerId);
    return value && *value > 0 ? static_cast<int>(*value) : c.rules.initialElo();
}

void AddBoxes(OperationContext& c, int count) {
    auto box = CatalogTable::Find(c.tx, kNormalBox);
    if (!box || count <= 0) return;
    Grants grants(c.tx, c.rules, c.now);
    std::vector<backend::ItemInstance> ignored;
    for (int i = 0; i < count; ++i) grants.Give(c.playerId, *box, ignored);
}

}  // namespace

OperationReply CloudFunctions::Execute(OperationContext& c) {
    RequestReader r(c.body);
    const std::string name = r.Text("FunctionName", 1, 100);
    const json* args = r.OptionalObject("FunctionParameter");
    r.Bool("GeneratePlayStreamEvent", false);
    auto selection = r.OptionalText("RevisionSelection", 20);
    const int specific = r.OptionalInt("SpecificRevision", -1, 0, 1000000);
    if (!r.ok()) return OperationReply::Fail(ErrorKind::InvalidParams, r.error());
    if (selection && *selection != "Live" && *selection != "Latest" && *selection != "Specific")
        return OperationReply::Fail(ErrorKind::InvalidParams,
                                    "RevisionSelection must be Live, Latest or Specific");
    auto function = kFunctions.find(name);
    if (function == kFunctions.end())
        return OperationReply::Fail(ErrorKind::CloudScriptNotFound, "no cloud function " + name);

    static const json kNoArguments = json::object();
    Outcome outcome = function->second(c, args ? *args : kNoArguments);
    if (specific >= 0 && specific != kRevision)
        outcome.logs.insert(outcome.logs.begin(),
                            fmt::format("revision {} asked; revision {} ran", specific, kRevision));

    json logs = json::array();
    for (const auto& line : outcome.logs) logs.push_back({{"Level", "Info"}, {"Message", line}});
    json data = {{"FunctionName", name},
                 {"Revision", kRevision},
                 {"Logs", std::move(logs)},
                 {"ExecutionTimeSeconds", 0}};
    if (outcome.refusal.empty()) {
        data["FunctionResult"] = std::move(outcome.result);
    } else {
        data["Error"] = {{"Error", outcome.refusal}, {"Message", outcome.message}};
        c.log.Debug("CloudFunctions.Execute: {} refused for player {}: {}", name, c.playerId,
                    outcome.refusal);
    }
    OperationReply reply = OperationReply::Ok(std::move(data));
    reply.commit = outcome.refusal.empty();
    return reply;
}

CloudFunctions::Outcome CloudFunctions::GameStart(OperationContext& c, const json&) {
    // A game that was started and never reported is simply replaced.
    c.tx.Exec("UPDATE players SET game_open = 1, game_started_at = ? WHERE id = ?",
              {c.now, c.playerId});
    Outcome out;
    out.logs.push_back("game session opened");
    return out;
}

CloudFunctions::Outcome CloudFunctions::GameComplete(OperationContext& c, const json& args) {
    RequestReader r(args);
    const int score = r.Int("fightResultScore", 0, 100000000);
    const int count = r.Int("fightResultPlayerCount", 1, 8);
    const int rank = r.Int("fightResultRank", 1, 8);
    const int enemyElo = r.Int("fightResultEnemyElo", 0, 99999);
    const int mode = r.Int("fightResultMode", -1, 1);
    if (r.ok() && rank > count) r.Fail("fightResultRank must not exceed fightResultPlayerCount");
    if (r.ok() && mode == 0) r.Fail("fightResultMode must be -1 (private room) or 1");
    if (!r.ok()) return Refuse(refusal::kInvalidArguments, r.error());

    auto player = Accounts::Load(c.tx, c.playerId);
    if (!player || !player->gameOpen)
        return Refuse(refusal::kNoOpenGameSession,
                      "no game was started; report a game start first");

    const bool privateRoom = mode == -1;
    const int coins = c.rules.Coins(rank, count, privateRoom);
    const int exp = c.rules.Experience(rank, count);
    const auto maxLevel = TitleInt(c, "max_level");
    const LevelProgress before = c.rules.Level(player->exp, maxLevel);
    const LevelProgress after = c.rules.Level(player->exp + exp, maxLevel);
    const int levelBoxes = std::max(0, after.level - before.level) * c.rules.levelUpBoxes();

    auto rating = Leaderboards::Info(c.tx, kRating);
    const long long season = rating ? rating->version : 0;
    const int elo = CurrentElo(c, season);
    const int opponents = enemyElo > 0 ? enemyElo : c.rules.initialElo();
    // Private rooms are friendly games: they leave the rating alone.
    const int newElo = privateRoom ? elo : c.rules.UpdatedElo(elo, opponents, rank, count);
    if (!privateRoom) Leaderboards::Set(c.tx, kRating, season, c.playerId, newElo);
    const int rankByElo = Leaderboards::Position(c.tx, kRating, season, c.playerId) + 1;

    auto best = Leaderboards::Info(c.tx, kBestScore);
    const long long bestVersion = best ? best->version : 0;
    const auto previousBest = Leaderboards::Value(c.tx, kBestScore, bestVersion, c.playerId);
    if (!previousBest || score > *previousBest)
        Leaderboards::Set(c.tx, kBestScore, bestVersion, c.playerId, score);

    Wallet(c.tx, c.rules, c.now).Add(c.playerId, "CO", coins);
    AddBoxes(c, levelBoxes);
    c.tx.Exec(
        "UPDATE players SET exp = exp + ?, level = ?, data_version = data_version + 1, "
        "data_updated_at = ?, game_open = 0, last_game_coins = ?, double_reward_open = ? "
        "WHERE id = ?",
        {int64_t{exp}, int64_t{after.level}, c.now, int64_t{coins}, int64_t{coins > 0 ? 1 : 0},
         c.playerId});

    Outcome out;
    out.result = {
        {"reward_coin", coins},        {"previousLevel", before.level},
        {"currentLevel", after.level}, {"reachedMaxLevel", maxLevel && after.level >= *maxLevel},
        {"requiredEXP", after.step},   {"currentEXP", after.progress},
        {"rewardCoin", coins},         {"rewardExp", exp},
        {"rewardBox", levelBoxes},     {"currentElo", newElo},
        {"rankByElo", rankByElo}};
    out.logs.push_back(fmt::format("placing {} of {}, score {}{}", rank, count, score,
                                   privateRoom ? ", private room" : ""));
    out.logs.push_back(fmt::format("coins +{}, experience +{} (level {} -> {})", coins, exp,
                                   before.level, after.level));
    out.logs.push_back(fmt::format("rating {} -> {} against {}", elo, newElo, opponents));
    return out;
}

CloudFunctions::Outcome CloudFunctions::BoxOpenNormal(OperationContext& c, const json&) {
    if (!Inventory::ConsumeOne(c.tx, c.playerId, kNormalBox))
        return Refuse(refusal::kNoBoxToOpen, "the player has no box");

    // Heroes that can come out of a box, by rank; hidden heroes never do.
    std::map<std::string, std::vector<CatalogEntry>> byRank;
    for (auto& entry : CatalogTable::All(c.tx))
        if (entry.IsHero() && !entry.IsHidden()) byRank[entry.item.itemClass].push_back(entry);
    uint64_t totalWeight = 0;
    for (const auto& [rank, weight] : c.rules.rankWeights())
        if (byRank.count(rank) && weight > 0) totalWeight += weight;
    if (totalWeight == 0) return Refuse(refusal::kNoBoxToOpen, "no hero can be drawn");

    uint64_t roll = c.random() % totalWeight;
    std::string rank;
    for (const auto& [candidate, weight] : c.rules.rankWeights()) {
        if (!byRank.count(candidate) || weight <= 0) continue;
        if (roll < static_cast<uint64_t>(weight)) {
            rank = candidate;
            break;
        }
        roll -= weight;
    }
    const auto& heroes = byRank[rank];
    const CatalogEntry& hero = heroes[c.random() % heroes.size()];

    Outcome out;
    const bool owned = Inventory::Find(c.tx, c.playerId, hero.item.itemId).has_value();
    int compensation = 0;
    if (owned) {
        compensation = c.rules.Compensation(rank);
        Wallet(c.tx, c.rules, c.now).Add(c.playerId, "CO", compensation);
    } else {
        std::vector<backend::ItemInstance> granted;
        Grants(c.tx, c.rules, c.now).Give(c.playerId, hero, granted);
    }
    out.result = {{"is_already_possessing", owned},
                  {"reward_coin", compensation},
                  {"ItemId", hero.item.itemId},
                  {"ItemClass", hero.item.itemClass}};
    out.logs.push_back(fmt::format("drew {} ({}){}", hero.item.itemId, rank,
                                   owned ? fmt::format(", owned: +{} coins", compensation) : ""));
    return out;
}

CloudFunctions::Outcome CloudFunctions::ReceiveDoubleReward(OperationContext& c, const json&) {
    auto player = Accounts::Load(c.tx, c.playerId);
    if (!player || !player->doubleRewardOpen || player->lastGameCoins <= 0)
        return Refuse(refusal::kNoRewardAvailable, "no game reward to double");
    Wallet(c.tx, c.rules, c.now).Add(c.playerId, "CO", player->lastGameCoins);
    c.tx.Exec("UPDATE players SET double_reward_open = 0 WHERE id = ?", {c.playerId});
    Outcome out;
    out.result = {{"reward_coin", player->lastGameCoins}};
    out.logs.push_back(fmt::format("doubled the last game's {} coins", player->lastGameCoins));
    return out;
}

CloudFunctions::Outcome CloudFunctions::ReceiveWeeklyReward(OperationContext& c, const json&) {
    auto rating = Leaderboards::Info(c.tx, kRating);
    const long long season = rating ? rating->version : 0;
    Outcome out;
    out.result = {{"did_receive", false}, {"received_box", 0}, {"previous_elo", 0}};
    if (season == 0) {
        out.logs.push_back("no season has ended yet");
        return out;
    }
    if (c.tx.QueryOne("SELECT 1 FROM weekly_rewards WHERE player_id = ? AND season = ?",
                      {c.playerId, int64_t{season}}))
        return Refuse(refusal::kRewardAlreadyReceived, "this season's reward was received already");
    const auto previous = Leaderboards::Value(c.tx, kRating, season - 1, c.playerId);
    const int previousElo = previous ? static_cast<int>(*previous) : 0;
    const int boxes = previous ? c.rules.WeeklyBoxes(previousElo) : 0;
    out.result["previous_elo"] = previousElo;
    if (boxes <= 0) {
        out.logs.push_back("no rating last season");
        return out;
    }
    AddBoxes(c, boxes);
    c.tx.Exec(
        "INSERT INTO weekly_rewards (player_id, season, boxes, received_at) VALUES (?, ?, ?, ?)",
        {c.playerId, int64_t{season}, int64_t{boxes}, c.now});
    out.result["did_receive"] = true;
    out.result["received_box"] = boxes;
    out.logs.push_back(fmt::format("last season's rating {}: {} boxes", previousElo, boxes));
    return out;
}

}  // namespace quillet::backendd
