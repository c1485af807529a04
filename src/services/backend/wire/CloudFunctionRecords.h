#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/backend/wire/BackendFields.h"
#include "services/backend/wire/BackendRecords.h"

namespace quillet::backend {

// The cloud functions: each argument record names its function and its answer record, and both
// describe their fields once. The game encodes arguments and reads answers with these
// descriptions; the server reads arguments and writes answers with the same ones.

template <typename Arguments>
struct CloudFunction;

#define QUILLET_CLOUD_FUNCTION(ArgumentsType, AnswerType, FunctionName, NullArgument) \
    template <>                                                                       \
    struct CloudFunction<ArgumentsType> {                                             \
        using Answer = AnswerType;                                                    \
        static constexpr std::string_view name = FunctionName;                        \
        static constexpr bool nullArgument = NullArgument;                            \
    };

struct NoFields {
    template <typename S, typename M>
    static void Fields(S&, M&) {}
};

struct GameStartArguments : NoFields {};
struct GameStartAnswer : NoFields {};

/// The end of a match, as the player saw it.
struct GameCompleteArguments {
    int score = 0;
    int rank = 1;
    int playerCount = 1;
    int enemyElo = 0;  ///< 0: the server's starting rating
    int mode = 1;      ///< -1 a private room (no rating change), 1 otherwise
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Int("fightResultScore", m.score, 0, 100000000);
        s.Int("fightResultPlayerCount", m.playerCount, 1, 8);
        s.Int("fightResultRank", m.rank, 1, 8);
        s.Int("fightResultEnemyElo", m.enemyElo, 0, 99999);
        s.Int("fightResultMode", m.mode, -1, 1);
        s.Check(m.rank <= m.playerCount, "fightResultRank must not exceed fightResultPlayerCount");
        s.Check(m.mode != 0, "fightResultMode must be -1 (private room) or 1");
    }
};
/// What a match report granted. An answer without a field keeps these defaults.
struct GameCompleteAnswer {
    int rewardCoin = 0;
    int previousLevel = 0;
    int currentLevel = 1;
    bool reachedMaxLevel = false;
    int requiredExp = 100;
    int currentExp = 50;
    int rewardExp = 1;
    int rewardBox = 0;
    std::optional<int> currentElo;  ///< none: the answer said nothing of the rating
    int rankByElo = 1;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Int("reward_coin", m.rewardCoin, 0, kInt32Max);
        // The same coins under the answer's other naming, kept for readers that use it.
        s.Alias("rewardCoin", m.rewardCoin);
        s.Int("previousLevel", m.previousLevel, 0, kInt32Max);
        s.Int("currentLevel", m.currentLevel, 0, kInt32Max);
        s.Bool("reachedMaxLevel", m.reachedMaxLevel, false);
        s.Int("requiredEXP", m.requiredExp, 0, kInt32Max);
        s.Int("currentEXP", m.currentExp, 0, kInt32Max);
        s.Int("rewardExp", m.rewardExp, 0, kInt32Max);
        s.Int("rewardBox", m.rewardBox, 0, kInt32Max);
        s.OptionalInt("currentElo", m.currentElo, 0, kInt32Max);
        s.Int("rankByElo", m.rankByElo, 0, kInt32Max);
    }
};

struct BoxOpenArguments : NoFields {};
struct BoxOpenAnswer {
    bool alreadyPossessing = false;
    int rewardCoin = 0;  ///< the compensation, meaningful only when already possessing
    std::string itemId;
    std::string itemClass;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Bool("is_already_possessing", m.alreadyPossessing, false);
        s.Int("reward_coin", m.rewardCoin, 0, kInt32Max);
        s.Text("ItemId", m.itemId, 1, 64);
        s.Text("ItemClass", m.itemClass, 0, 64);
    }
};

struct DoubleRewardArguments : NoFields {};
struct DoubleRewardAnswer {
    int rewardCoin = 0;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Int("reward_coin", m.rewardCoin, 0, kInt32Max);
    }
};

/// Sent without an argument object.
struct WeeklyRewardArguments : NoFields {};
struct WeeklyRewardAnswer {
    bool didReceive = false;
    int receivedBox = 0;
    int previousElo = 0;
    template <typename S, typename M>
    static void Fields(S& s, M& m) {
        s.Bool("did_receive", m.didReceive, false);
        s.Int("received_box", m.receivedBox, 0, kInt32Max);
        s.Int("previous_elo", m.previousElo, 0, kInt32Max);
    }
};

QUILLET_CLOUD_FUNCTION(GameStartArguments, GameStartAnswer, "gameStart", false)
QUILLET_CLOUD_FUNCTION(GameCompleteArguments, GameCompleteAnswer, "gameComplete", false)
QUILLET_CLOUD_FUNCTION(BoxOpenArguments, BoxOpenAnswer, "boxOpenNormal", false)
QUILLET_CLOUD_FUNCTION(DoubleRewardArguments, DoubleRewardAnswer, "receiveDoubleReward", false)
QUILLET_CLOUD_FUNCTION(WeeklyRewardArguments, WeeklyRewardAnswer, "receiveWeeklyReward", true)

#undef QUILLET_CLOUD_FUNCTION

/// The request that runs a cloud function with these arguments (live revision).
template <typename Arguments>
CloudScriptRequest CloudRequest(const Arguments& arguments) {
    using Function = CloudFunction<Arguments>;
    CloudScriptRequest request;
    request.functionName = std::string(Function::name);
    request.functionParameter =
        Function::nullArgument ? nlohmann::json(nullptr) : WriteFields(arguments);
    request.generatePlayStreamEvent = true;
    return request;
}

/// A function's answer object read leniently: absent or mistyped fields keep their defaults.
template <typename Answer>
Answer ReadAnswer(const nlohmann::json& functionResult) {
    return ReadFieldsLeniently<Answer>(functionResult);
}

}  // namespace quillet::backend
