#include "server/backend/SqliteStore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include <sqlite3.h>

namespace quillet::backendd {

namespace {

constexpr int kBusyTimeoutMs = 15000;

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

class Connection {
public:
    explicit Connection(sqlite3* db) : db_(db) {}

    sqlite3* db() const { return db_.get(); }

    /// A prepared statement, cached per SQL text.
    sqlite3_stmt* Prepare(std::string_view sql, std::string& error) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) return it->second.get();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db(), sql.data(), static_cast<int>(sql.size()), &statement,
                               nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db());
            sqlite3_finalize(statement);
            return nullptr;
        }
        auto& slot = statements_[std::string(sql)];
        slot.reset(statement);
        return statement;
    }

    /// One transaction-control statement (BEGIN, COMMIT, SAVEPOINT...), prepared once: every
    /// request runs several, and parsing them each time costs more than running them.
    bool Control(std::string_view sql, std::string& error) {
        sqlite3_stmt* statement = Prepare(sql, error);
        if (!statement) return false;
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
        error = sqlite3_errmsg(db());
        return false;
    }

    bool Simple(const char* sql, std::string& error) {
        char* message = nullptr;
        if (sqlite3_exec(db(), sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
        error = message ? message : sqlite3_errmsg(db());
        sqlite3_free(message);
        return false;
    }

private:
    std::unique_ptr<sqlite3, DatabaseCloser> db_;
    // Looked up by the text itself, without building a string for every statement run.
    std::map<std::string, std::unique_ptr<sqlite3_stmt, StatementFinalizer>, std::less<>>
        statements_;
};

bool RunStatement(Connection& connection, std::string_view sql, const std::vector<SqlValue>& params,
                  std::vector<SqlRow>& rows, int64_t& changed, StoreError& error);

class SqliteStore;

class SqliteTransaction final : public StoreTransaction {
public:
    SqliteTransaction(SqliteStore& store, std::unique_ptr<Connection> connection,
                      std::unique_lock<std::mutex> writeLock, TxMode mode);
    ~SqliteTransaction() override;

    std::string_view Lock(RowLock) const override { return ""; }

protected:
    bool Run(std::string_view sql, const std::vector<SqlValue>& params, Outcome& out,
             StoreError& error) override;
    bool CommitNow(StoreError& error) override;

private:
    SqliteStore& store_;
    std::unique_ptr<Connection> connection_;
    std::unique_lock<std::mutex> writeLock_;
    TxMode mode_;
    bool open_ = false;
};

/// Writers that arrive while another writer works or commits join one group: each runs in its
/// own savepoint of one database transaction, and one COMMIT (one fsync) makes the whole group
/// durable. Every member waits for that commit before it reports success, so nothing is
/// answered before it is on disk, and a failed commit fails every member.
class WriteGroups {
public:
    struct Group {
        bool done = false;
        bool ok = false;
        int kept = 0;  // members whose work the commit carries
        std::string error;
        std::condition_variable committed;  // only this group's members wait on it
    };

    WriteGroups(std::unique_ptr<Connection> writer, StoreMetrics& metrics)
        : writer_(std::move(writer)), metrics_(metrics) {}

    Connection& writer() { return *writer_; }
    int waiting() const { return waiting_.load(); }

    /// Takes the write turn and opens the member's savepoint (and the group's transaction if
    /// none is open). The group is null with `error` set when that fails.
    std::unique_lock<std::mutex> Enter(std::shared_ptr<Group>& group, std::string& error) {
        ++waiting_;
        std::unique_lock lock(mutex_);
        --waiting_;
        if (!open_) {
            if (!writer_->Control("BEGIN IMMEDIATE", error)) return lock;
            open_ = true;
            current_ = std::make_shared<Group>();
        }
        if (!writer_->Control("SAVEPOINT member", error)) return lock;
        group = current_;
        return lock;
    }

    /// Ends the member's turn: its savepoint is kept (`keep`) or undone. The group commits now
    /// when no other writer waits to join it; otherwise the turn passes on and this member waits
    /// for the commit. True when the member's work is durable.
    bool Leave(std::unique_lock<std::mutex> lock, const std::shared_ptr<Group>& group, bool keep,
               std::string& error) {
        std::string ignored;
        bool kept = false;
        if (group) {
            if (keep) {
                kept = writer_->Control("RELEASE member", error);
                if (kept) ++group->kept;
            }
            if (!kept) {
                writer_->Control("ROLLBACK TO member", ignored);
                writer_->Control("RELEASE member", ignored);
            }
        }
        if (open_ && waiting_.load() == 0) CommitGroup();
        if (!group) return false;
        std::shared_ptr<Group> mine = group;
        lock.unlock();
        std::unique_lock wait(doneMutex_);
        mine->committed.wait(wait, [&] { return mine->done; });
        if (!mine->ok && error.empty()) error = mine->error;
        return kept && mine->ok;
    }

private:
    void CommitGroup() {
        std::string error;
        const auto started = std::chrono::steady_clock::now();
        // A failed statement may have rolled the whole transaction back already.
        const bool ok =
            sqlite3_get_autocommit(writer_->db()) == 0 && writer_->Control("COMMIT", error);
        // A group whose members all undid their work commits nothing worth counting.
        if (ok && current_->kept > 0)
            metrics_.RecordCommit(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                current_->kept);
        if (!ok) {
            std::string ignored;
            if (sqlite3_get_autocommit(writer_->db()) == 0) writer_->Control("ROLLBACK", ignored);
            if (error.empty()) error = "the transaction was rolled back";
        }
        open_ = false;
        {
            std::lock_guard done(doneMutex_);
            current_->done = true;
            current_->ok = ok;
            current_->error = error;
        }
        current_->committed.notify_all();
        current_.reset();
    }

    std::unique_ptr<Connection> writer_;
    StoreMetrics& metrics_;
    std::mutex mutex_;  // the write turn
    std::atomic<int> waiting_{0};
    bool open_ = false;
    std::shared_ptr<Group> current_;
    std::mutex doneMutex_;
};

class GroupedWrite final : public StoreTransaction {
public:
    explicit GroupedWrite(WriteGroups& groups) : groups_(groups) {
        std::string error;
        lock_ = groups_.Enter(group_, error);
        if (!group_) Fail({StoreErrorKind::Busy, "begin: " + error});
    }
    ~GroupedWrite() override {
        if (lock_.owns_lock()) {
            std::string ignored;
            groups_.Leave(std::move(lock_), group_, false, ignored);
        }
    }

    std::string_view Lock(RowLock) const override { return ""; }

protected:
    bool Run(std::string_view sql, const std::vector<SqlValue>& params, Outcome& out,
             StoreError& error) override {
        return RunStatement(groups_.writer(), sql, params, out.rows, out.changed, error);
    }
    bool CommitNow(StoreError& error) override {
        std::string message;
        if (groups_.Leave(std::move(lock_), group_, true, message)) return true;
        error = {StoreErrorKind::Commit, "commit: " + message};
        return false;
    }

private:
    WriteGroups& groups_;
    std::shared_ptr<WriteGroups::Group> group_;
    std::unique_lock<std::mutex> lock_;
};

class SqliteStore final : public Store {
public:
    /// `writer`: the connection of grouped writes (a file store); none writes one transaction at
    /// a time on the pool (the private in-memory store, which has one connection).
    SqliteStore(std::vector<std::unique_ptr<Connection>> connections,
                std::unique_ptr<Connection> writer)
        : idle_(std::move(connections)) {
        if (writer) groups_ = std::make_unique<WriteGroups>(std::move(writer), metrics());
    }

    std::unique_ptr<StoreTransaction> Begin(TxMode mode) override {
        if (mode == TxMode::Write && groups_) return std::make_unique<GroupedWrite>(*groups_);
        std::unique_lock<std::mutex> writeLock;
        if (mode == TxMode::Write) writeLock = std::unique_lock(writeMutex_);
        return std::make_unique<SqliteTransaction>(*this, Acquire(), std::move(writeLock), mode);
    }
    std::string_view Kind() const override { return "sqlite"; }
    std::string_view MigrationLockStatement() const override { return ""; }
    bool WritersTakeTurns() const override { return true; }
    int QueuedWriters() const override { return groups_ ? groups_->waiting() : 0; }

    void Release(std::unique_ptr<Connection> connection) {
        {
            std::lock_guard lock(poolMutex_);
            idle_.push_back(std::move(connection));
        }
        available_.notify_one();
    }

private:
    std::unique_ptr<Connection> Acquire() {
        std::unique_lock lock(poolMutex_);
        available_.wait(lock, [this] { return !idle_.empty(); });
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
    }

    std::unique_ptr<WriteGroups> groups_;
    std::mutex writeMutex_;
    std::mutex poolMutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

SqliteTransaction::SqliteTransaction(SqliteStore& store, std::unique_ptr<Connection> connection,
                                     std::unique_lock<std::mutex> writeLock, TxMode mode)
    : store_(store),
      connection_(std::move(connection)),
      writeLock_(std::move(writeLock)),
      mode_(mode) {
    std::string error;
    // BEGIN IMMEDIATE takes the write lock now (waiting up to the busy timeout for another
    // process, such as the admin command), so no statement later fails for a locked database.
    if (connection_->Control(mode == TxMode::Write ? "BEGIN IMMEDIATE" : "BEGIN", error))
        open_ = true;
    else
        Fail({StoreErrorKind::Busy, "begin: " + error});
}

SqliteTransaction::~SqliteTransaction() {
    if (open_) {
        std::string ignored;
        connection_->Control("ROLLBACK", ignored);
    }
    store_.Release(std::move(connection_));
}

bool SqliteTransaction::Run(std::string_view sql, const std::vector<SqlValue>& params, Outcome& out,
                            StoreError& error) {
    return RunStatement(*connection_, sql, params, out.rows, out.changed, error);
}

bool RunStatement(Connection& connection, std::string_view sql, const std::vector<SqlValue>& params,
                  std::vector<SqlRow>& rows, int64_t& changed, StoreError& error) {
    std::string message;
    sqlite3_stmt* statement = connection.Prepare(sql, message);
    if (!statement) {
        error = {StoreErrorKind::Statement, "prepare: " + message};
        return false;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        int rc = SQLITE_OK;
        if (const auto* n = std::get_if<int64_t>(&params[i]))
            rc = sqlite3_bind_int64(statement, index, *n);
        else if (const auto* s = std::get_if<std::string>(&params[i]))
            rc = sqlite3_bind_text(statement, index, s->data(), static_cast<int>(s->size()),
                                   SQLITE_TRANSIENT);
        else
            rc = sqlite3_bind_null(statement, index);
        if (rc != SQLITE_OK) {
            error = {StoreErrorKind::Statement, std::string("bind: ") + sqlite3_errstr(rc)};
            return false;
        }
    }
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            error = {rc == SQLITE_BUSY ? StoreErrorKind::Busy : StoreErrorKind::Statement,
                     std::string("step: ") + sqlite3_errmsg(connection.db())};
            sqlite3_reset(statement);
            return false;
        }
        SqlRow row;
        const int columns = sqlite3_column_count(statement);
        row.cells.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                row.cells.emplace_back(std::nullopt);
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                row.cells.emplace_back(std::string(text, sqlite3_column_bytes(statement, c)));
            }
        }
        rows.push_back(std::move(row));
    }
    changed = sqlite3_changes(connection.db());
    sqlite3_reset(statement);
    return true;
}

bool SqliteTransaction::CommitNow(StoreError& error) {
    std::string message;
    const auto started = std::chrono::steady_clock::now();
    if (!connection_->Control("COMMIT", message)) {
        error = {StoreErrorKind::Commit, "commit: " + message};
        return false;
    }
    open_ = false;
    // Writes take turns here, one commit each.
    if (mode_ == TxMode::Write)
        store_.metrics().RecordCommit(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 1);
    return true;
}

std::unique_ptr<Connection> OpenConnection(const std::string& path, bool memory,
                                           std::string& error) {
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(memory ? ":memory:" : path.c_str(), &raw, flags, nullptr);
    auto connection = std::make_unique<Connection>(raw);
    if (rc != SQLITE_OK) {
        error = raw ? sqlite3_errmsg(raw) : "out of memory";
        return nullptr;
    }
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    const char* setup = memory ? "PRAGMA foreign_keys = ON;"
                               : "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
                                 " PRAGMA foreign_keys = ON;";
    if (!connection->Simple(setup, error)) return nullptr;
    return connection;
}

}  // namespace

StoreOpenResult OpenSqliteStore(std::string_view pathView, int poolSize) {
    const std::string path(pathView);
    if (path.empty()) return {nullptr, StoreError{StoreErrorKind::Open, "sqlite: needs a path"}};
    const bool memory = path == ":memory:";
    // A private in-memory database lives in one connection.
    const int connections = memory ? 1 : std::max(1, poolSize);
    std::vector<std::unique_ptr<Connection>> pool;
    for (int i = 0; i < connections; ++i) {
        std::string error;
        auto connection = OpenConnection(path, memory, error);
        if (!connection)
            return {nullptr, StoreError{StoreErrorKind::Open, "sqlite " + path + ": " + error}};
        pool.push_back(std::move(connection));
    }
    std::unique_ptr<Connection> writer;
    if (!memory) {
        std::string error;
        writer = OpenConnection(path, memory, error);
        if (!writer)
            return {nullptr, StoreError{StoreErrorKind::Open, "sqlite " + path + ": " + error}};
    }
    return {std::make_unique<SqliteStore>(std::move(pool), std::move(writer)), std::nullopt};
}

}  // namespace quillet::backendd
