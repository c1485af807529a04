// SQLite's grouped writes: writers that queue up share one durable commit, and each keeps or
// loses only its own work.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/backend/SqlStore.h"

namespace quillet::backendd {
namespace {

// How a writer ends: Commit keeps its rows, FailingStatement repeats a key and still calls Commit,
// which must then report false, and Abandon lets the transaction go without calling Commit.
enum class Plan { Commit, FailingStatement, Abandon };

constexpr int kRows = 5;

// Distinct for every row as long as kRows stays at or below 100: writer 3, row 4 gives 304, so a
// row stored under the wrong writer shows up.
int64_t Amount(int writer, int n) {
    return writer * 100 + n;
}

TEST(SqliteGroupCommit, QueuedWritersShareOneCommitAndAFailedOneLosesOnlyItsOwnWork) {
    std::string folder = (std::filesystem::temp_directory_path() / "quillet-group-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so the url must be built after this call.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string url = "sqlite:" + folder + "/store.db";
    // Writer 0 holds the write turn while the others queue up behind it.
    const std::vector<Plan> plans = {Plan::Commit,           Plan::Commit,  Plan::FailingStatement,
                                     Plan::Commit,           Plan::Abandon, Plan::Commit,
                                     Plan::FailingStatement, Plan::Commit};
    const int writers = static_cast<int>(plans.size());
    {
        auto opened = OpenStore(url, 4);
        ASSERT_TRUE(opened.store) << opened.error->message;
        Store& store = *opened.store;
        {
            auto tx = store.Begin(TxMode::Write);
            tx->Exec(
                "CREATE TABLE ledger (writer INTEGER NOT NULL, n INTEGER NOT NULL, amount INTEGER "
                "NOT NULL, PRIMARY KEY (writer, n))");
            tx->Exec("CREATE TABLE totals (writer INTEGER PRIMARY KEY, total INTEGER NOT NULL)");
            ASSERT_TRUE(tx->Commit()) << tx->error()->message;
        }
        // Results are not checked here; a failed statement shows later, when Commit returns false.
        // The repeated key is n = 0, which the loop has already inserted.
        auto write = [](StoreTransaction& tx, int writer, Plan plan) {
            int64_t total = 0;
            for (int n = 0; n < kRows; ++n) {
                tx.Exec("INSERT INTO ledger (writer, n, amount) VALUES (?, ?, ?)",
                        {int64_t{writer}, int64_t{n}, Amount(writer, n)});
                total += Amount(writer, n);
            }
            tx.Exec("INSERT INTO totals (writer, total) VALUES (?, ?)", {int64_t{writer}, total});
            // Its own rows went in; this one breaks the key and must take them all back out.
            if (plan == Plan::FailingStatement)
                tx.Exec("INSERT INTO ledger (writer, n, amount) VALUES (?, 0, 0)",
                        {int64_t{writer}});
        };

        // Begun before any thread starts, so writer 0 is sure to hold the turn.
        auto first = store.Begin(TxMode::Write);
        write(*first, 0, plans[0]);
        // Counts writers whose statements have run, whatever their plan, and is raised before they
        // commit or roll back.
        std::atomic<int> worked{0};
        // Each thread writes its own element without a lock. That is sound for char, but
        // vector<bool> packs neighbours into shared bits and would race.
        std::vector<char> committed(plans.size(), 0);
        std::vector<std::thread> threads;
        for (int w = 1; w < writers; ++w) {
            // w is copied because the loop goes on changing it; the rest is captured by reference
            // and outlives the threads, which are joined below.
            threads.emplace_back([&, w] {
                auto tx = store.Begin(TxMode::Write);
                write(*tx, w, plans[w]);
                ++worked;
                if (plans[w] == Plan::Abandon) return;  // rolled back as it goes
                committed[w] = tx->Commit();
            });
        }
        // Every other writer waits for the turn that writer 0 holds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (store.QueuedWriters() < writers - 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // Not an ASSERT: returning early would destroy joinable threads and terminate the process.
        EXPECT_EQ(store.QueuedWriters(), writers - 1) << "the writers never queued up";
        committed[0] = first->Commit();
        // Must be read before the joins, after which it would be 7 however the commits were
        // grouped.
        const int workedBeforeFirstCommit = worked.load();
        for (auto& t : threads) t.join();
        EXPECT_EQ(workedBeforeFirstCommit, writers - 1)
            << "the first commit did not wait for the writers queued behind it";
        for (int w = 0; w < writers; ++w)
            EXPECT_EQ(committed[w] != 0, plans[w] == Plan::Commit) << "writer " << w;

        // Two commits: the tables' alone, then one for every writer that kept its work.
        int keptWriters = 0;
        for (Plan plan : plans) keptWriters += plan == Plan::Commit;
        const auto metrics = store.metrics().Read();
        EXPECT_EQ(metrics.seconds.count(), 2u);
        EXPECT_EQ(metrics.writes.count(), 2u);
        // Five of the eight plans are Commit, so the sum is 1 + 5 = 6.
        EXPECT_EQ(metrics.writes.sum(), 1.0 + keptWriters);
        const auto& bounds = metrics.writes.bounds();
        const auto& counts = metrics.writes.counts();
        // A bucket excludes its lower bound and includes its upper one, and the last has no upper
        // limit. With bounds 4 and 8, for example, the group of 5 lands in the bucket between
        // them. Should 1 and 5 share a bucket, 2 is expected there.
        for (size_t i = 0; i < counts.size(); ++i) {
            const double low = i == 0 ? 0 : bounds[i - 1];
            const double high = i < bounds.size() ? bounds[i] : HUGE_VAL;
            const int expected =
                (low < 1 && 1 <= high) + (low < keptWriters && keptWriters <= high);
            EXPECT_EQ(counts[i], static_cast<uint64_t>(expected)) << "bucket " << i;
        }
    }

    // A fresh store on the same file: what was reported done is there to the row, nothing of
    // the others, and the file is sound.
    auto reopened = OpenStore(url, 1);
    ASSERT_TRUE(reopened.store) << reopened.error->message;
    auto tx = reopened.store->Begin(TxMode::Read);
    for (int w = 0; w < writers; ++w) {
        const auto rows =
            tx->Query("SELECT n, amount FROM ledger WHERE writer = ? ORDER BY n", {int64_t{w}});
        const auto total = tx->QueryOne("SELECT total FROM totals WHERE writer = ?", {int64_t{w}});
        if (plans[w] != Plan::Commit) {
            EXPECT_TRUE(rows.empty()) << "writer " << w;
            EXPECT_FALSE(total) << "writer " << w;
            continue;
        }
        // Stops here on a mismatch, since the loop below indexes rows up to kRows.
        ASSERT_EQ(rows.size(), static_cast<size_t>(kRows)) << "writer " << w;
        int64_t sum = 0;
        for (int n = 0; n < kRows; ++n) {
            EXPECT_EQ(rows[n].Int(0), n);
            EXPECT_EQ(rows[n].Int(1), Amount(w, n));
            sum += rows[n].Int(1);
        }
        ASSERT_TRUE(total) << "writer " << w;
        // For writer 3 both sides are 300 + 301 + 302 + 303 + 304 = 1510.
        EXPECT_EQ(total->Int(0), sum);
    }
    EXPECT_EQ(tx->QueryOne("PRAGMA integrity_check")->Text(0), "ok");
    // Guards the empty results expected above, which a failed read could also produce.
    EXPECT_TRUE(tx->ok());
    // The transaction goes before its store, and the store before its files.
    tx.reset();
    reopened.store.reset();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quillet::backendd
