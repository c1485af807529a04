/*
 * Runs a named server function in the request's transaction and answers with its result, its log
 * lines or a refusal. Execute looks the name up in a table whose entries turn JSON arguments into
 * a typed record, call the function and turn its answer back into JSON. A refusal is an Ok reply
 * that carries an error and asks for no commit. The functions build on each other through the
 * player's row: a started game can be completed once, and completing it with coins opens one
 * doubling. GameComplete commits by itself; the others leave that to the caller.
 */
#include "server/backend/CloudFunctions.h"

#include <charconv>
#include <map>

#include <fmt/format.h>

#include "server/backend/Accounts.h"
#include "server/backend/Catalog.h"
#include "server/backend/Inventory.h"
#include "server/backend/Leaderboards.h"
#include "server/backend/TitleData.h"
#include "server/backend/Wallet.h"
#include "services/backend/wire/BackendErrors.h"

namespace quillet::backendd {

using backend::ErrorKind;
using nlohmann::json;
namespace refusal = backend::refusal;

namespace {

/// A function's outcome with its answer written out.
struct Written {
    // Starts as an empty object, not JSON null, and stays so when the function refuses.
    json result = json::object();
    // Empty means success; this is what Execute tests to choose between result and error and to
    // decide on the commit.
    std::string refusal;
    std::string message;
    std::vector<std::string> logs;
};

using Function = Written (*)(OperationContext&, const json& args);

/// Reads the arguments with their record's description (absent: an empty object), runs the
/// function and writes its answer with the answer's description.
template <typename Arguments,
          CloudFunctions::Outcome<typename backend::CloudFunction<Arguments>::Answer> (*Run)(
              OperationContext&, const Arguments&)>
Written Call(OperationContext& c, const json& args) {
    Written out;
    Arguments arguments{};
    // Unreadable arguments become a refusal before the function runs, so nothing has been written
    // at that point.
    if (auto error = backend::ReadFields(args, arguments)) {
        out.refusal = refusal::kInvalidArguments;
        out.message = *error;
        return out;
    }
    auto outcome = Run(c, arguments);
    // On a refusal the answer record holds only defaults, so it is not written out. The log lines
    // are passed on either way.
    if (outcome.refusal.empty()) out.result = backend::WriteFields(outcome.answer);
    out.refusal = std::move(outcome.refusal);
    out.message = std::move(outcome.message);
    out.logs = std::move(outcome.logs);
    return out;
}

// Builds one table entry. The name and the answer type both come from the argument record's
// CloudFunction traits, so they cannot drift apart. Because Run is a template argument and not a
// captured value, each instantiation of Call is a plain function pointer, and functions of
// different types fit in one table.
template <typename Arguments,
          CloudFunctions::Outcome<typename backend::CloudFunction<Arguments>::Answer> (*Run)(
              OperationContext&, const Arguments&)>
std::pair<std::string_view, Function> Named() {
    return {backend::CloudFunction<Arguments>::name, &Call<Arguments, Run>};
}

// A function can be called by clients only when it is listed here. The keys are views, so the
// names in the traits must outlive the map, and two entries with one name would leave one of them
// unreachable.
const std::map<std::string_view, Function, std::less<>> kFunctions = {
    Named<backend::GameStartArguments, &CloudFunctions::GameStart>(),
    Named<backend::GameCompleteArguments, &CloudFunctions::GameComplete>(),
    Named<backend::BoxOpenArguments, &CloudFunctions::BoxOpenNormal>(),
    Named<backend::DoubleRewardArguments, &CloudFunctions::ReceiveDoubleReward>(),
    Named<backend::WeeklyRewardArguments, &CloudFunctions::ReceiveWeeklyReward>(),
};

// Answer cannot be deduced from the parameters, so callers name it. The answer and the log lines
// stay at their defaults.
template <typename Answer>
CloudFunctions::Outcome<Answer> Refuse(std::string_view name, std::string message) {
    CloudFunctions::Outcome<Answer> out;
    out.refusal = name;
    out.message = std::move(message);
    return out;
}

// Accepts the text only when all of it is a number that fits an int: "40" gives 40, while "", "
// 40", "40x" and an overflowing value give nothing.
std::optional<int> ParseInt(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// A count of zero or less does nothing, so GameComplete can call this without checking for a level
// gain. The created instances are dropped because callers report only how many boxes there were.
void AddBoxes(OperationContext& c, int count) {
    if (count <= 0) return;
    auto box = CatalogTable::Find(c.tx, kNormalBox);
    if (!box) return;
    Grants grants(c.tx, c.rules, c.now);
    std::vector<backend::ItemInstance> ignored;
    for (int i = 0; i < count; ++i) grants.Give(c.playerId, *box, ignored);
}

}  // namespace

OperationReply CloudFunctions::Execute(OperationContext& c, const backend::CloudScriptRequest& r) {
    const std::string& name = r.functionName;
    // An absent revision becomes -1, which keeps the note about a differing revision out of the
    // log.
    const int specific = r.specificRevision.value_or(-1);
    auto function = kFunctions.find(name);
    if (function == kFunctions.end())
        return OperationReply::Fail(ErrorKind::CloudScriptNotFound, "no cloud function " + name);

    // A parameter that is not an object, such as null or an array, counts as no arguments. The
    // empty object is static so that the reference below stays valid.
    static const json kNoArguments = json::object();
    const json& args = r.functionParameter.is_object() ? r.functionParameter : kNoArguments;
    Written outcome = function->second(c, args);
    // The note goes in front of the function's own lines. A request for revision 7 while kRevision
    // is 1 gets "revision 7 asked; revision 1 ran".
    if (specific >= 0 && specific != kRevision)
        outcome.logs.insert(outcome.logs.begin(),
                            fmt::format("revision {} asked; revision {} ran", specific, kRevision));

    backend::CloudScriptResult result;
    result.functionName = name;
    result.revision = kRevision;
    for (auto& line : outcome.logs) result.logs.push_back({"Info", std::move(line)});
    if (outcome.refusal.empty()) {
        result.functionResult = std::move(outcome.result);
    } else {
        result.error = backend::CloudScriptError{outcome.refusal, outcome.message};
        c.log.Debug("CloudFunctions.Execute: {} refused for player {}: {}", name, c.playerId,
                    outcome.refusal);
    }
    OperationReply reply = OperationReply::Ok(backend::WriteFields(result));
    // Some functions write before they refuse, so a refusal must not ask for a commit even though
    // the reply itself is Ok.
    reply.commit = outcome.refusal.empty();
    return reply;
}

// Opens the session that GameComplete requires. The last game's coins and its open doubling are
// left alone, so they can still be claimed after a new start.
CloudFunctions::Outcome<backend::GameStartAnswer> CloudFunctions::GameStart(
    OperationContext& c, const backend::GameStartArguments&) {
    // A game that was started and never reported is simply replaced.
    c.tx.Send("UPDATE players SET game_open = 1, game_started_at = ? WHERE id = ?",
              {c.now, c.playerId});
    Outcome<backend::GameStartAnswer> out;
    out.logs.push_back("game session opened");
    return out;
}

// Reads the cap and the standings, works out all rewards from them, then writes and commits. A new
// refusal belongs before the first write, since the code after the commit can no longer undo
// anything.
CloudFunctions::Outcome<backend::GameCompleteAnswer> CloudFunctions::GameComplete(
    OperationContext& c, const backend::GameCompleteArguments& args) {
    using Answer = backend::GameCompleteAnswer;
    const int score = args.score;
    const int count = args.playerCount;
    const int rank = args.rank;
    const int enemyElo = args.enemyElo;
    const int mode = args.mode;

    // The row as it was locked for this request.
    const auto& player = c.player;
    // The flag is cleared in the same transaction that pays, so a second report of one game is
    // refused here.
    if (!player || !player->gameOpen)
        return Refuse<Answer>(refusal::kNoOpenGameSession,
                              "no game was started; report a game start first");

    const bool privateRoom = mode == -1;
    const int coins = c.rules.Coins(rank, count, privateRoom);
    const int exp = c.rules.Experience(rank, count);
    // The level cap, the season hold and both standings go out together: one round trip.
    const Prefetched maxLevelQuery = TitleData::SendGetOne(c.tx, "max_level");
    // The values go into the seasons read here: no reset closes them before the commit.
    c.tx.HoldSeasons(SeasonHold::Shared);
    auto standings = Leaderboards::Standings(c.tx, {kRating, kBestScore}, c.playerId);
    // A missing or malformed setting leaves no cap, and reachedMaxLevel is then false at any
    // level.
    const auto maxLevel = ParseInt(TitleData::GetOne(c.tx, maxLevelQuery));
    // Both levels are worked out from experience under the same cap, not from the stored level, so
    // a change of the level rules does not pay boxes by itself.
    const LevelProgress before = c.rules.Level(player->exp, maxLevel);
    const LevelProgress after = c.rules.Level(player->exp + exp, maxLevel);
    // With 2 boxes a level, going from level 4 to 6 gives (6 - 4) * 2 = 4 boxes. The lower bound
    // keeps the count from going negative.
    const int levelBoxes = std::max(0, after.level - before.level) * c.rules.levelUpBoxes();

    const Standing rating = standings[kRating];
    // A player with no rating, or one of zero or less, is rated from the initial value.
    const int elo =
        rating.value && *rating.value > 0 ? static_cast<int>(*rating.value) : c.rules.initialElo();
    const int opponents = enemyElo > 0 ? enemyElo : c.rules.initialElo();
    // Private rooms are friendly games: they leave the rating alone.
    const int newElo = privateRoom ? elo : c.rules.UpdatedElo(elo, opponents, rank, count);
    const Prefetched position =
        privateRoom ? Leaderboards::SendPosition(c.tx, kRating, rating)
                    : Leaderboards::SetAndSendPosition(c.tx, kRating, rating, c.playerId, newElo);

    const Standing best = standings[kBestScore];
    // The first score is recorded whatever it is; later ones only when strictly higher. Private
    // rooms count here, unlike for the rating.
    if (!best.value || score > *best.value)
        Leaderboards::Record(c.tx, kBestScore, best, c.playerId, score);

    Wallet(c.tx, c.rules, c.now).Add(c.playerId, "CO", coins);
    AddBoxes(c, levelBoxes);
    // Adding exp in SQL and storing a computed level agree because the row was locked when it was
    // read. The doubling flag is overwritten too: an unclaimed doubling of an earlier game is
    // lost, and a game without coins opens none.
    c.tx.Send(
        "UPDATE players SET exp = exp + ?, level = ?, data_version = data_version + 1, "
        "data_updated_at = ?, game_open = 0, last_game_coins = ?, double_reward_open = ? "
        "WHERE id = ?",
        {int64_t{exp}, int64_t{after.level}, c.now, int64_t{coins}, int64_t{coins > 0 ? 1 : 0},
         c.playerId});
    // Nothing from here on refuses: the writes, the position's count and the commit go out
    // together, and the position is read once they are in. A failed commit leaves the
    // transaction failed, and the request is answered with the store's error.
    c.tx.Commit();
    // The position counts from zero, so the leader is shown as rank 1.
    const int rankByElo = Leaderboards::Position(c.tx, position) + 1;

    Outcome<Answer> out;
    out.answer.rewardCoin = coins;
    out.answer.previousLevel = before.level;
    out.answer.currentLevel = after.level;
    out.answer.reachedMaxLevel = maxLevel && after.level >= *maxLevel;
    out.answer.requiredExp = after.step;
    out.answer.currentExp = after.progress;
    out.answer.rewardExp = exp;
    out.answer.rewardBox = levelBoxes;
    out.answer.currentElo = newElo;
    out.answer.rankByElo = rankByElo;
    out.logs.push_back(fmt::format("placing {} of {}, score {}{}", rank, count, score,
                                   privateRoom ? ", private room" : ""));
    out.logs.push_back(fmt::format("coins +{}, experience +{} (level {} -> {})", coins, exp,
                                   before.level, after.level));
    out.logs.push_back(fmt::format("rating {} -> {} against {}", elo, newElo, opponents));
    return out;
}

CloudFunctions::Outcome<backend::BoxOpenAnswer> CloudFunctions::BoxOpenNormal(
    OperationContext& c, const backend::BoxOpenArguments&) {
    using Answer = backend::BoxOpenAnswer;
    // Taking the box is also the check that there is one, so no separate count is needed.
    if (!Inventory::ConsumeOne(c.tx, c.playerId, kNormalBox))
        return Refuse<Answer>(refusal::kNoBoxToOpen, "the player has no box");

    // Heroes that can come out of a box, by rank; hidden heroes never do.
    std::map<std::string, std::vector<CatalogEntry>> byRank;
    for (auto& entry : CatalogTable::All(c.tx))
        if (entry.IsHero() && !entry.IsHidden()) byRank[entry.item.itemClass].push_back(entry);
    uint64_t totalWeight = 0;
    // A rank without a drawable hero gives up its share. With weights 70, 25 and 5 and nobody in
    // the second rank, the roll is out of 75.
    for (const auto& [rank, weight] : c.rules.rankWeights())
        if (byRank.count(rank) && weight > 0) totalWeight += weight;
    // The box is already consumed here; the refusal keeps that from being committed.
    if (totalWeight == 0) return Refuse<Answer>(refusal::kNoBoxToOpen, "no hero can be drawn");

    uint64_t roll = c.random() % totalWeight;
    std::string rank;
    // Walks the ranks, taking each weight off the roll until it falls inside one. With weights 70,
    // 25 and 5, a roll of 80 passes the first (80 - 70 = 10) and lands in the second (10 < 25).
    // The skipped ranks must be the same as in the sum above, or the roll could run past the end
    // and leave rank empty, with no heroes to choose from.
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

    Outcome<Answer> out;
    // Has to be read before the grant, which would otherwise make every hero look owned.
    const bool owned = Inventory::Find(c.tx, c.playerId, hero.item.itemId).has_value();
    int compensation = 0;
    if (owned) {
        compensation = c.rules.Compensation(rank);
        Wallet(c.tx, c.rules, c.now).Add(c.playerId, "CO", compensation);
    } else {
        std::vector<backend::ItemInstance> granted;
        Grants(c.tx, c.rules, c.now).Give(c.playerId, hero, granted);
    }
    out.answer.alreadyPossessing = owned;
    out.answer.rewardCoin = compensation;
    out.answer.itemId = hero.item.itemId;
    out.answer.itemClass = hero.item.itemClass;
    out.logs.push_back(fmt::format("drew {} ({}){}", hero.item.itemId, rank,
                                   owned ? fmt::format(", owned: +{} coins", compensation) : ""));
    return out;
}

CloudFunctions::Outcome<backend::DoubleRewardAnswer> CloudFunctions::ReceiveDoubleReward(
    OperationContext& c, const backend::DoubleRewardArguments&) {
    using Answer = backend::DoubleRewardAnswer;
    const auto& player = c.player;  // as locked for this request
    // GameComplete sets the flag only for a game that paid coins.
    if (!player || !player->doubleRewardOpen || player->lastGameCoins <= 0)
        return Refuse<Answer>(refusal::kNoRewardAvailable, "no game reward to double");
    Wallet(c.tx, c.rules, c.now).Add(c.playerId, "CO", player->lastGameCoins);
    // The amount stays in the row, so clearing this flag is what stops a second payout.
    c.tx.Send("UPDATE players SET double_reward_open = 0 WHERE id = ?", {c.playerId});
    Outcome<Answer> out;
    out.answer.rewardCoin = player->lastGameCoins;
    out.logs.push_back(fmt::format("doubled the last game's {} coins", player->lastGameCoins));
    return out;
}

CloudFunctions::Outcome<backend::WeeklyRewardAnswer> CloudFunctions::ReceiveWeeklyReward(
    OperationContext& c, const backend::WeeklyRewardArguments&) {
    using Answer = backend::WeeklyRewardAnswer;
    c.tx.HoldSeasons(SeasonHold::Shared);  // the season read here stays the current one
    auto rating = Leaderboards::Info(c.tx, kRating);
    // The version is the running season and version - 1 the one that ended. At version 5 the
    // reward is recorded under season 5 and computed from the ratings of season 4.
    const long long season = rating ? rating->version : 0;
    Outcome<Answer> out;
    if (season == 0) {
        out.logs.push_back("no season has ended yet");
        return out;
    }
    // A row exists only once boxes were paid. A player who had none coming may ask again and gets
    // the same empty answer, not a refusal.
    if (c.tx.QueryOne("SELECT 1 FROM weekly_rewards WHERE player_id = ? AND season = ?",
                      {c.playerId, int64_t{season}}))
        return Refuse<Answer>(refusal::kRewardAlreadyReceived,
                              "this season's reward was received already");
    const auto previous = Leaderboards::Value(c.tx, kRating, season - 1, c.playerId);
    const int previousElo = previous ? static_cast<int>(*previous) : 0;
    const int boxes = previous ? c.rules.WeeklyBoxes(previousElo) : 0;
    out.answer.previousElo = previousElo;
    if (boxes <= 0) {
        out.logs.push_back("no rating last season");
        return out;
    }
    AddBoxes(c, boxes);
    // Written in the same transaction as the boxes, so the grant and its record are kept or
    // dropped together.
    c.tx.Send(
        "INSERT INTO weekly_rewards (player_id, season, boxes, received_at) VALUES (?, ?, ?, ?)",
        {c.playerId, int64_t{season}, int64_t{boxes}, c.now});
    out.answer.didReceive = true;
    out.answer.receivedBox = boxes;
    out.logs.push_back(fmt::format("last season's rating {}: {} boxes", previousElo, boxes));
    return out;
}

}  // namespace quillet::backendd
