/*
 * Tests leaderboards, ratings, display names and the news picture as the account sees them. The
 * rankings tests prepare the server by played games or direct database writes, or edit its
 * answers, and then let the account read the result. The news test signs in three devices over one
 * data folder while the picture at the source is first broken, then restored, then removed, so the
 * order of its steps matters.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "AccountWorld.h"
#include "BuildPaths.h"
#include "game/backend/NewsImageCache.h"

namespace quillet::test {
namespace {

// Reports the start of a game and then its result, as the winner of two players. A result needs a
// started game, so a failed start returns false at once and no result is sent.
bool PlayAndReport(Device& d, int score) {
    if (!d.Do([&](Outcome& o) { d.account->ReportGameStart(o.Ok(), o.Fail()); })) return false;
    return d.Do([&](Outcome& o) {
        d.account->ReportGameComplete(
            score, 1, 2, 1500, 1, [&o](const GameCompleteResultData&) { o.done = o.ok = true; },
            o.Fail());
    });
}

TEST(Rankings, TopListKeepsPlayersWithEqualNamesAndTheOwnRank) {
    AccountWorld world;
    std::vector<std::unique_ptr<Device>> phones;
    for (int i = 0; i < 3; ++i) {
        phones.push_back(world.NewDevice(Phone("ranked-" + std::to_string(i))));
        ASSERT_EQ(phones.back()->SignIn(), "");
    }
    // Two players with the very same display name, tail included, as a store from before
    // the server made tails unique can hold them.
    {
        // Writes to the database directly, past the rename call that would give the two players
        // different tails. The block ends the transaction before the phones call the server again.
        auto tx = world.server().core().store().Begin(backendd::TxMode::Write);
        for (int i : {0, 1})
            tx->Exec("UPDATE players SET display_name = 'Twin#1234' WHERE id = ?",
                     {phones[static_cast<size_t>(i)]->account->Account().playerId});
        ASSERT_TRUE(tx->Commit());
    }
    ASSERT_TRUE(PlayAndReport(*phones[0], 300));
    ASSERT_TRUE(PlayAndReport(*phones[1], 200));
    ASSERT_TRUE(PlayAndReport(*phones[2], 100));

    ServerNetworkManager& third = *phones[2]->account;
    EXPECT_TRUE(third.Account().leaderBoardData.empty());
    ASSERT_TRUE(phones[2]->Do([&](Outcome& o) { third.GetLeaderBoardData(o.Ok(), o.Fail()); }));
    const auto& rows = third.Account().leaderBoardData;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].displayName, "Twin#1234");
    EXPECT_EQ(rows[0].value, 300);
    EXPECT_EQ(rows[1].displayName, "Twin#1234");
    EXPECT_EQ(rows[1].value, 200);
    EXPECT_EQ(rows[2].playerId, third.Account().playerId);
    // This rank counts from 0, so the last of three players has 2.
    EXPECT_EQ(third.Account().userRank, 2);
    EXPECT_TRUE(phones[2]->Logged("My Rank Info : 2"));

    // Scores are not negative, so -1 means that no answer has come, and the wait below ends with
    // the first value stored.
    int best = -1;
    third.GetLeaderboard("score_offline", [&](int value) { best = value; }, {});
    ASSERT_TRUE(phones[2]->StepUntil([&] { return best >= 0; }));
    EXPECT_EQ(best, 100);
}

TEST(Rankings, TheAccountKeepsTheNameTheServerGave) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("renamed"));
    ASSERT_EQ(phone->SignIn(), "");
    // Every tail of "Twin" but one is someone else's: whatever tail the phone draws, the
    // server answers the free one.
    {
        auto tx = world.server().core().store().Begin(backendd::TxMode::Write);
        // Takes the tails 1000 to 9998 except 5000, which is 8998 names. They go into one
        // transaction, so the server sees them all at once.
        for (int tail = 1000; tail <= 9998; ++tail)
            if (tail != 5000)
                tx->Exec("INSERT INTO display_names (name, player_id) VALUES (?, 'other')",
                         {"Twin#" + std::to_string(tail)});
        ASSERT_TRUE(tx->Commit());
    }
    ServerNetworkManager& account = *phone->account;
    ASSERT_TRUE(phone->Do([&](Outcome& o) { account.SetPlayerName("Twin", o.Ok(), o.Fail()); }));
    EXPECT_EQ(account.Account().nickName, "Twin#5000");
    EXPECT_EQ(account.Account().NickNameWithoutTail(), "Twin");
}

TEST(Rankings, NoRatingYetReadsAsTheStartingRating) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("unrated").Scripted());
    ASSERT_EQ(phone->SignIn(), "");
    ServerNetworkManager& account = *phone->account;
    // Overwrites the rating from the sign-in, so that the 1500 below has to come from this call.
    account.EditAccount().elo = 0;
    ASSERT_TRUE(phone->Do([&](Outcome& o) { account.GetLeaderboardElo(o.Ok(), o.Fail()); }));
    EXPECT_EQ(account.Account().elo, 1500);
    EXPECT_EQ(account.Account().eloVersion, 0);
    // The first Monday after the world's Wednesday start.
    EXPECT_EQ(account.Account().eloRefreshTime,
              std::chrono::sys_days(std::chrono::year{2025} / 1 / 13) + std::chrono::hours(0));

    // An answer without any row reads as 0: the starting rating, a best score of 0.
    phone->scripted->editAroundPlayer = [](backend::LeaderboardResult& r) {
        r.leaderboard.clear();
    };
    account.EditAccount().elo = 0;
    ASSERT_TRUE(phone->Do([&](Outcome& o) { account.GetLeaderboardElo(o.Ok(), o.Fail()); }));
    EXPECT_EQ(account.Account().elo, 1500);
    int best = -1;
    account.GetLeaderboard("score_offline", [&](int value) { best = value; }, {});
    ASSERT_TRUE(phone->StepUntil([&] { return best >= 0; }));
    EXPECT_EQ(best, 0);
    ASSERT_TRUE(phone->Do([&](Outcome& o) { account.GetLeaderBoardData(o.Ok(), o.Fail()); }));
    // Without a row for the player there is no rank. That must be -1, since 0 would mean first
    // place.
    EXPECT_EQ(account.Account().userRank, -1);
}

TEST(News, FailedDownloadIsNotKeptAndAGoodOneIsReadFromTheDevice) {
    TempFolder content;
    const auto source = std::filesystem::path(QUILLET_SOURCE_DIR) / "content" / "backend";
    // Works on a copy, because the test overwrites and deletes news.png and must leave the source
    // tree as it is.
    std::filesystem::copy(source, content.path(), std::filesystem::copy_options::recursive);
    const auto news = content.path() / "news.png";
    std::string picture;
    {
        std::ifstream in(news, std::ios::binary);
        picture.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Checks the test's own input: if the shipped file did not pass as a picture, the later steps
    // would fail for the wrong reason.
    ASSERT_TRUE(NewsImageCache::IsPicture(picture));
    auto write = [&](const std::string& bytes) {
        std::ofstream(news, std::ios::binary | std::ios::trunc) << bytes;
    };
    // The file can still be read without an error, so its content alone shows that it is not a
    // picture.
    write("<html>502 Bad Gateway</html>");

    AccountWorld::Options options;
    options.contentDir = content.path();
    AccountWorld world(options);
    TempFolder data;
    auto first = world.NewDevice(Phone("reader").DataIn(data.path()));
    ASSERT_EQ(first->SignIn(), "") << "a missing picture does not stop the sign-in";
    EXPECT_EQ(first->account->Account().newsTexture, "");
    // Had the bad bytes been stored here, the next device could take them from the folder instead
    // of downloading again.
    EXPECT_FALSE(std::filesystem::exists(data.path() / "news_1.png"));

    write(picture);
    // A new device over the same folder acts like the next run of the app on one phone.
    auto second = world.NewDevice(Phone("reader").DataIn(data.path()));
    ASSERT_EQ(second->SignIn(), "");
    EXPECT_TRUE(second->Logged("DownloadNewsImageCoroutine: Download image from: file://"));
    EXPECT_EQ(second->account->Account().newsTexture, picture);
    EXPECT_TRUE(std::filesystem::exists(data.path() / "news_1.png"));

    // With the source gone, the picture can come only from the news_1.png that the second device
    // stored.
    std::filesystem::remove(news);
    auto third = world.NewDevice(Phone("reader").DataIn(data.path()));
    ASSERT_EQ(third->SignIn(), "");
    EXPECT_TRUE(third->Logged("DownloadNewsImageCoroutine: Cache exists."));
    EXPECT_EQ(third->account->Account().newsTexture, picture);

    // No news at all: nothing is asked for and no file is touched.
    world.admin().TitleDataSet("news_version_android", "-1");
    TempFolder empty;
    // The data folder does not exist yet, so its absence at the end shows that nothing was
    // written, not even a directory.
    auto none = world.NewDevice(Phone("no-news").DataIn(empty.path() / "data"));
    ASSERT_EQ(none->SignIn(), "");
    EXPECT_EQ(none->account->Account().newsVersion, -1);
    EXPECT_FALSE(none->Logged("DownloadNewsImageCoroutine"));
    EXPECT_FALSE(std::filesystem::exists(empty.path() / "data"));
}

}  // namespace
}  // namespace quillet::test
