// Statements sent without waiting (Send) and queries sent ahead (Prefetch), on both stores: on
// PostgreSQL they travel in one batch with the next statement that answers, and a failure
// anywhere in a batch must still fail the whole transaction and leave the connection sound.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <pqxx/pqxx>

#include "PgCluster.h"
#include "server/backend/SqlStore.h"
#include "support/MissingPart.h"

namespace quillet::backendd::test {
namespace {

enum class Kind { SQLite, PostgreSQL };

class StoreBatch : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (GetParam() == Kind::SQLite) {
            folder_ = std::filesystem::temp_directory_path() /
                      ("quillet-store-batch-" + std::to_string(::getpid()));
            std::filesystem::create_directories(folder_);
            url_ = "sqlite:" + (folder_ / "store.db").string();
            std::filesystem::remove(folder_ / "store.db");
        } else {
            std::string reason;
            cluster_ = SharedPostgresUrl(reason);
            if (cluster_.empty()) QUILLET_SKIP_OR_FAIL("PostgreSQL cannot run here: " + reason);
            std::string error;
            url_ = CreateDatabase(cluster_, error);
            ASSERT_FALSE(url_.empty()) << error;
        }
        // One connection: every transaction below reuses what the one before left behind.
        auto opened = OpenStore(url_, 1);
        ASSERT_TRUE(opened.store) << opened.error->message;
        store_ = std::move(opened.store);
        auto tx = store_->Begin(TxMode::Write);
        tx->Exec("CREATE TABLE items (k BIGINT PRIMARY KEY, note TEXT)");
        ASSERT_TRUE(tx->Commit()) << tx->error()->message;
    }

    void TearDown() override {
        store_.reset();
        if (!cluster_.empty()) DropDatabase(cluster_, url_);
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    /// The rows stored, read on the pool's one connection (no transaction may be open).
    int64_t Count() {
        auto tx = store_->Begin(TxMode::Read);
        auto row = tx->QueryOne("SELECT COUNT(*) FROM items");
        EXPECT_TRUE(tx->ok()) << tx->error()->message;
        return row ? row->Int(0) : -1;
    }

    std::filesystem::path folder_;
    std::string cluster_;
    std::string url_;
    std::unique_ptr<Store> store_;
};

TEST_P(StoreBatch, AFailingSentStatementFailsTheTransactionAndTheConnectionStaysSound) {
    {
        auto tx = store_->Begin(TxMode::Write);
        tx->Send("INSERT INTO items (k) VALUES (?)", {int64_t{1}});
        tx->Send("INSERT INTO items (k) VALUES (?)", {int64_t{1}});  // the key is taken
        // A text first seen behind the failure: its preparation is skipped with it.
        tx->Send("INSERT INTO items (k, note) VALUES (?, 'late')", {int64_t{2}});
        const Prefetched later = tx->Prefetch("SELECT k FROM items");
        EXPECT_TRUE(tx->Query("SELECT k FROM items WHERE k = ?", {int64_t{1}}).empty());
        EXPECT_FALSE(tx->ok());
        EXPECT_TRUE(tx->Take(later).empty());
        EXPECT_FALSE(tx->Commit());
    }
    EXPECT_EQ(Count(), 0);

    // The same texts work on the same connection afterwards, the skipped one included.
    auto tx = store_->Begin(TxMode::Write);
    tx->Send("INSERT INTO items (k) VALUES (?)", {int64_t{1}});
    tx->Send("INSERT INTO items (k, note) VALUES (?, 'late')", {int64_t{2}});
    ASSERT_TRUE(tx->Commit()) << tx->error()->message;
    tx.reset();
    EXPECT_EQ(Count(), 2);
}

TEST_P(StoreBatch, ACommitFailsWhenALastSentStatementFails) {
    {
        auto tx = store_->Begin(TxMode::Write);
        tx->Send("INSERT INTO items (k) VALUES (?)", {int64_t{7}});
        ASSERT_TRUE(tx->Commit());
    }
    auto tx = store_->Begin(TxMode::Write);
    tx->Send("INSERT INTO items (k) VALUES (?)", {int64_t{8}});
    tx->Send("INSERT INTO items (k) VALUES (?)", {int64_t{7}});  // taken: only Commit can tell
    EXPECT_FALSE(tx->Commit());
    tx.reset();
    EXPECT_EQ(Count(), 1);
}

TEST_P(StoreBatch, SentAndPrefetchedStatementsRunInTheOrderTheyWereSent) {
    auto tx = store_->Begin(TxMode::Write);
    const Prefetched none = tx->Prefetch("SELECT COUNT(*) FROM items");
    tx->Send("INSERT INTO items (k, note) VALUES (?, ?)", {int64_t{1}, std::string("one")});
    const Prefetched one = tx->Prefetch("SELECT note FROM items WHERE k = ?", {int64_t{1}});
    tx->Send("UPDATE items SET note = ? WHERE k = ?", {std::string("uno"), int64_t{1}});
    const auto now = tx->Query("SELECT note FROM items WHERE k = ?", {int64_t{1}});
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].Text(0), "uno");
    const auto before = tx->Take(none);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].Int(0), 0);
    const auto between = tx->Take(one);
    ASSERT_EQ(between.size(), 1u);
    EXPECT_EQ(between[0].Text(0), "one");
    EXPECT_TRUE(tx->Take(one).empty()) << "rows are taken once";
    // Taken before anything else answers: the store reads it then.
    const Prefetched alone = tx->Prefetch("SELECT k FROM items");
    EXPECT_EQ(tx->Take(alone).size(), 1u);
    ASSERT_TRUE(tx->Commit()) << tx->error()->message;
    tx.reset();
    EXPECT_EQ(Count(), 1);
}

TEST_P(StoreBatch, AWriteThatIsNotCommittedLeavesNothingOfWhatItSent) {
    {
        auto tx = store_->Begin(TxMode::Write);
        tx->Send("INSERT INTO items (k) VALUES (?)", {int64_t{1}});
        EXPECT_EQ(tx->Query("SELECT k FROM items").size(), 1u);
        tx->Send("INSERT INTO items (k) VALUES (?)", {int64_t{2}});  // still queued at the end
    }
    EXPECT_EQ(Count(), 0);
    auto tx = store_->Begin(TxMode::Write);
    tx->Send("INSERT INTO items (k) VALUES (?)", {int64_t{3}});
    ASSERT_TRUE(tx->Commit()) << tx->error()->message;
    tx.reset();
    EXPECT_EQ(Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreBatch, ::testing::Values(Kind::SQLite, Kind::PostgreSQL),
                         [](const auto& info) {
                             return info.param == Kind::SQLite ? "SQLite" : "PostgreSQL";
                         });

/// A connection the database closes under the pool fails the transaction that meets it, and
/// the next one connects again.
TEST_P(StoreBatch, OnlyWritesThatCommitAreCountedOneWriteEach) {
    {
        auto tx = store_->Begin(TxMode::Write);
        tx->Send("INSERT INTO items (k, note) VALUES (1, 'kept')");
        tx->Exec("INSERT INTO items (k, note) VALUES (2, 'kept')");
        ASSERT_TRUE(tx->Commit()) << tx->error()->message;
    }
    {
        auto tx = store_->Begin(TxMode::Write);
        tx->Send("INSERT INTO items (k, note) VALUES (1, 'a duplicate')");
        EXPECT_FALSE(tx->Commit());
    }
    {
        auto tx = store_->Begin(TxMode::Write);
        tx->Exec("INSERT INTO items (k, note) VALUES (3, 'never committed')");
    }
    EXPECT_EQ(Count(), 2);  // a read, which commits nothing durable
    // The table's creation and the first write.
    const auto metrics = store_->metrics().Read();
    EXPECT_EQ(metrics.seconds.count(), 2u);
    EXPECT_GT(metrics.seconds.sum(), 0.0);
    EXPECT_EQ(metrics.writes.count(), 2u);
    EXPECT_EQ(metrics.writes.counts().front(), 2u) << "one write per commit";
}

TEST(PostgresStoreConnection, AConnectionClosedByTheDatabaseFailsOnceThenIsReplaced) {
    std::string reason;
    const std::string cluster = SharedPostgresUrl(reason);
    if (cluster.empty()) QUILLET_SKIP_OR_FAIL("PostgreSQL cannot run here: " + reason);
    std::string error;
    const std::string url = CreateDatabase(cluster, error);
    ASSERT_FALSE(url.empty()) << error;
    {
        auto opened = OpenStore(url, 1);
        ASSERT_TRUE(opened.store) << opened.error->message;
        auto& store = *opened.store;
        std::string pid;
        {
            auto tx = store.Begin(TxMode::Read);
            auto row = tx->QueryOne("SELECT pg_backend_pid()");
            ASSERT_TRUE(row);
            pid = row->Text(0);
        }
        {
            pqxx::connection admin(url);
            pqxx::nontransaction work(admin);
            work.exec("SELECT pg_terminate_backend(" + work.quote(pid) + "::int)");
        }
        {
            auto tx = store.Begin(TxMode::Write);
            tx->Send("SELECT 1");
            EXPECT_TRUE(tx->Query("SELECT 2").empty());
            EXPECT_FALSE(tx->ok());
            EXPECT_FALSE(tx->Commit());
        }
        auto tx = store.Begin(TxMode::Write);
        auto row = tx->QueryOne("SELECT pg_backend_pid()");
        ASSERT_TRUE(row) << (tx->error() ? tx->error()->message : "");
        EXPECT_NE(row->Text(0), pid);
        EXPECT_TRUE(tx->Commit());
    }
    DropDatabase(cluster, url);
}

}  // namespace
}  // namespace quillet::backendd::test
