#include "server/backend/PostgresStore.h"

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

#include <libpq-fe.h>

namespace quillet::backendd {

std::string NumberPlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int next = 1;
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            if (c == quote) quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$';
            out += std::to_string(next++);
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

class PostgresStore;

struct ResultFree {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

struct ConnectionFinish {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};

/// One connection to the database in pipeline mode: statements are sent without waiting, and
/// their answers are read at the next sync point, so that a transaction's BEGIN, its statements
/// whose answers nobody waits for, and its COMMIT travel with the statements that answer.
/// Each statement text is parsed and planned once per connection (a bounded cache, past which
/// a statement runs unprepared, so that no mix of texts can grow it without end).
class PipelinedConnection {
public:
    static constexpr size_t kMaxPrepared = 512;

    /// Connects; empty (with the reason) when the database cannot be reached.
    static std::unique_ptr<PipelinedConnection> Open(const std::string& url, std::string& error) {
        std::unique_ptr<PGconn, ConnectionFinish> connection(PQconnectdb(url.c_str()));
        if (!connection || PQstatus(connection.get()) != CONNECTION_OK) {
            error = connection ? TrimmedMessage(PQerrorMessage(connection.get())) : "out of memory";
            return nullptr;
        }
        // Notices ("already exists, skipping" from the migration) are not errors.
        PQsetNoticeProcessor(
            connection.get(), [](void*, const char*) {}, nullptr);
        if (PQenterPipelineMode(connection.get()) != 1) {
            error =
                "cannot enter pipeline mode: " + TrimmedMessage(PQerrorMessage(connection.get()));
            return nullptr;
        }
        auto out = std::make_unique<PipelinedConnection>();
        out->connection_ = std::move(connection);
        return out;
    }

    bool usable() const { return !broken_ && PQstatus(connection_.get()) == CONNECTION_OK; }

    /// What a statement answered, filled in by the Sync that reads it.
    struct Answer {
        std::shared_ptr<PrefetchedRows> rows;
        int64_t changed = 0;
        std::string status;  // the command tag
    };

    /// Queues a statement with "?" placeholders; with an `answer`, the next Sync fills it in.
    /// False when it could not even be sent (the connection is gone).
    bool Send(std::string_view sql, const std::vector<SqlValue>& params,
              std::shared_ptr<Answer> answer, StoreError& error) {
        std::vector<std::string> texts;
        texts.reserve(params.size());
        for (const auto& p : params) {
            if (const auto* n = std::get_if<int64_t>(&p))
                texts.push_back(std::to_string(*n));
            else if (const auto* t = std::get_if<std::string>(&p))
                texts.push_back(*t);
            else
                texts.emplace_back();
        }
        std::vector<const char*> values;
        values.reserve(params.size());
        for (size_t i = 0; i < params.size(); ++i)
            values.push_back(std::holds_alternative<std::monostate>(params[i]) ? nullptr
                                                                               : texts[i].c_str());
        const int count = static_cast<int>(values.size());
        PGconn* c = connection_.get();
        const std::string key(sql);
        auto found = prepared_.find(key);
        if (found == prepared_.end() && prepared_.size() < kMaxPrepared) {
            const std::string name = "q" + std::to_string(nextName_++);
            if (!PQsendPrepare(c, name.c_str(), NumberPlaceholders(sql).c_str(), 0, nullptr))
                return Lost(error);
            found = prepared_.emplace(key, name).first;
            pending_.push_back({Awaited::Prepare, key, nullptr});
        }
        const int sent = found != prepared_.end()
                             ? PQsendQueryPrepared(c, found->second.c_str(), count, values.data(),
                                                   nullptr, nullptr, 0)
                             : PQsendQueryParams(c, NumberPlaceholders(sql).c_str(), count, nullptr,
                                                 values.data(), nullptr, nullptr, 0);
        if (!sent) return Lost(error);
        pending_.push_back({answer ? Awaited::Answer : Awaited::Quiet, {}, std::move(answer)});
        return true;
    }

    /// Queues a fixed statement (BEGIN, COMMIT, ROLLBACK) that is not worth preparing.
    bool SendFixed(const char* sql, std::shared_ptr<Answer> answer, StoreError& error) {
        if (!PQsendQueryParams(connection_.get(), sql, 0, nullptr, nullptr, nullptr, nullptr, 0))
            return Lost(error);
        pending_.push_back({answer ? Awaited::Answer : Awaited::Quiet, {}, std::move(answer)});
        return true;
    }

    bool HasPending() const { return !pending_.empty(); }

    /// Ends the batch and reads every answer owed into the answers they were sent with. On
    /// the first failure in the batch the database skips the rest of it: false, with that
    /// failure, and the answers from there on stay unfilled.
    bool Sync(StoreError& error) {
        if (pending_.empty()) return true;
        PGconn* c = connection_.get();
        if (!PQpipelineSync(c)) return Lost(error);
        pending_.push_back({Awaited::Sync, {}, nullptr});
        std::optional<StoreError> failure;
        while (!pending_.empty()) {
            const Pending item = std::move(pending_.front());
            pending_.pop_front();
            Result result(PQgetResult(c));
            if (!result) {
                // The connection broke mid-batch: nothing more will come.
                pending_.clear();
                return Lost(error);
            }
            const ExecStatusType state = PQresultStatus(result.get());
            if (item.kind == Awaited::Sync) {
                if (state != PGRES_PIPELINE_SYNC) {
                    pending_.clear();
                    return Lost(error);
                }
                continue;  // a sync point has no terminating null
            }
            // Every other answer ends with a null result.
            Result end(PQgetResult(c));
            if (end) {
                pending_.clear();
                return Lost(error);
            }
            const bool succeeded = state == PGRES_COMMAND_OK || state == PGRES_TUPLES_OK;
            if (!succeeded) {
                // A statement that was never prepared must be prepared again on its next use.
                if (item.kind == Awaited::Prepare) prepared_.erase(item.preparedKey);
                if (state != PGRES_PIPELINE_ABORTED && !failure)
                    failure = StoreError{StoreErrorKind::Statement,
                                         TrimmedMessage(PQresultErrorMessage(result.get()))};
                continue;
            }
            if (item.kind == Awaited::Answer && item.answer) {
                Answer& out = *item.answer;
                std::vector<SqlRow> got;
                const int rows = PQntuples(result.get());
                const int columns = PQnfields(result.get());
                got.reserve(static_cast<size_t>(rows));
                for (int r = 0; r < rows; ++r) {
                    SqlRow row;
                    row.cells.reserve(static_cast<size_t>(columns));
                    for (int f = 0; f < columns; ++f) {
                        if (PQgetisnull(result.get(), r, f))
                            row.cells.emplace_back(std::nullopt);
                        else
                            row.cells.emplace_back(
                                std::string(PQgetvalue(result.get(), r, f),
                                            static_cast<size_t>(PQgetlength(result.get(), r, f))));
                    }
                    got.push_back(std::move(row));
                }
                if (out.rows) {
                    out.rows->rows = std::move(got);
                    out.rows->ready = true;
                }
                const std::string_view changed = PQcmdTuples(result.get());
                int64_t n = 0;
                std::from_chars(changed.data(), changed.data() + changed.size(), n);
                out.changed = n;
                out.status = PQcmdStatus(result.get());
            }
        }
        if (failure) {
            error = std::move(*failure);
            return false;
        }
        return true;
    }

private:
    enum class Awaited { Prepare, Quiet, Answer, Sync };
    struct Pending {
        Awaited kind;
        std::string preparedKey;         // for a Prepare: the text whose name it defines
        std::shared_ptr<Answer> answer;  // for an Answer
    };

    static std::string TrimmedMessage(const char* message) {
        std::string out = message ? message : "";
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }

    /// The connection is gone: what it had prepared and owed is gone with it.
    bool Lost(StoreError& error) {
        error = {StoreErrorKind::Open,
                 "postgresql: " + TrimmedMessage(PQerrorMessage(connection_.get()))};
        broken_ = true;
        return false;
    }

    std::unique_ptr<PGconn, ConnectionFinish> connection_;
    std::unordered_map<std::string, std::string> prepared_;  // statement text -> its name
    std::deque<Pending> pending_;
    uint64_t nextName_ = 0;
    bool broken_ = false;
};

/// A slot of the pool: a connection, or none when the last attempt failed (its next use
/// connects again).
struct PooledConnection {
    std::unique_ptr<PipelinedConnection> connection;
};

class PostgresTransaction final : public StoreTransaction {
public:
    PostgresTransaction(PostgresStore& store, std::unique_ptr<PooledConnection> connection,
                        TxMode mode);
    ~PostgresTransaction() override;

    std::string_view Lock(RowLock lock) const override {
        return lock == RowLock::Update ? " FOR UPDATE" : " FOR SHARE";
    }
    std::string_view NextReachStatement() const override {
        return "SELECT nextval('reach_sequence')";
    }
    std::string_view NextReachExpression() const override { return "nextval('reach_sequence')"; }
    // The value nextval last returned on this connection: this transaction's own draw.
    std::string_view LastReachExpression() const override { return "currval('reach_sequence')"; }
    void HoldSeasons(SeasonHold hold) override {
        // One fixed advisory lock key for "statistic seasons", held to the commit. Shared
        // advisory locks live in the lock table only: no tuple is written to take one. The
        // lock waits where it must in the database's order of statements, so it travels with
        // the next statement that answers.
        Send(hold == SeasonHold::Shared ? "SELECT pg_advisory_xact_lock_shared(7361020502)"
                                        : "SELECT pg_advisory_xact_lock(7361020502)");
    }

protected:
    bool Run(std::string_view sql, const std::vector<SqlValue>& params, Outcome& out,
             StoreError& error) override;
    bool Queue(std::string_view sql, const std::vector<SqlValue>& params,
               StoreError& error) override;
    bool QueueQuery(std::string_view sql, const std::vector<SqlValue>& params,
                    const Prefetched& into, StoreError& error) override;
    bool Flush(StoreError& error) override;
    bool CommitNow(StoreError& error) override;

private:
    PostgresStore& store_;
    std::unique_ptr<PooledConnection> slot_;
    PipelinedConnection* connection_ = nullptr;  // the slot's, while this transaction runs
    TxMode mode_;
    bool open_ = false;  // a write transaction was begun and neither committed nor rolled back
};

class PostgresStore final : public Store {
public:
    PostgresStore(std::string url, std::unique_ptr<PipelinedConnection> first, int poolSize)
        : url_(std::move(url)), limit_(std::max(1, poolSize)) {
        auto pooled = std::make_unique<PooledConnection>();
        pooled->connection = std::move(first);
        idle_.push_back(std::move(pooled));
        opened_ = 1;
    }

    std::unique_ptr<StoreTransaction> Begin(TxMode mode) override {
        return std::make_unique<PostgresTransaction>(*this, Acquire(), mode);
    }
    std::string_view Kind() const override { return "postgresql"; }
    std::string_view MigrationLockStatement() const override {
        // One fixed advisory lock key for "schema migration", released at commit.
        return "SELECT pg_advisory_xact_lock(7361020501)";
    }
    // Writers run side by side under READ COMMITTED; they serialise on the rows they lock.
    bool WritersTakeTurns() const override { return false; }

    void Release(std::unique_ptr<PooledConnection> connection) {
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(connection));
        }
        available_.notify_one();
    }

    /// A broken connection is replaced by a fresh one (or none, when the server is down); what
    /// the old one had prepared is gone with it.
    void Reconnect(PooledConnection& pooled) {
        std::string ignored;
        pooled.connection = PipelinedConnection::Open(url_, ignored);
    }

private:
    /// An idle connection, or a new one while fewer than the limit are open; a new connection
    /// that fails comes back empty and the transaction reconnects (or fails) on its own.
    std::unique_ptr<PooledConnection> Acquire() {
        std::unique_lock lock(mutex_);
        available_.wait(lock, [this] { return !idle_.empty() || opened_ < limit_; });
        if (idle_.empty()) {
            ++opened_;
            lock.unlock();
            auto pooled = std::make_unique<PooledConnection>();
            Reconnect(*pooled);
            return pooled;
        }
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
    }

    std::string url_;
    const int limit_;
    int opened_ = 0;  // connections handed out or idle, counted under mutex_
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<PooledConnection>> idle_;
};

PostgresTransaction::PostgresTransaction(PostgresStore& store,
                                         std::unique_ptr<PooledConnection> slot, TxMode mode)
    : store_(store), slot_(std::move(slot)), mode_(mode) {
    if (!slot_->connection || !slot_->connection->usable()) store_.Reconnect(*slot_);
    if (!slot_->connection) {
        Fail({StoreErrorKind::Open, "postgresql: cannot connect"});
        return;
    }
    connection_ = slot_->connection.get();
    // A read under READ COMMITTED sees what was committed before each of its statements
    // began, inside a transaction or not: its statements run on their own, with no BEGIN and
    // COMMIT. A write's BEGIN goes out with its first statement.
    if (mode == TxMode::Write) {
        StoreError error;
        if (!connection_->SendFixed("BEGIN ISOLATION LEVEL READ COMMITTED", nullptr, error))
            Fail(std::move(error));
        else
            open_ = true;
    }
}

PostgresTransaction::~PostgresTransaction() {
    if (connection_ && connection_->usable()) {
        StoreError ignored;
        // Not committed: whatever was sent is undone (and a failed batch is ended).
        if (open_ && connection_->SendFixed("ROLLBACK", nullptr, ignored))
            connection_->Sync(ignored);
        if (connection_->HasPending()) connection_->Sync(ignored);
    }
    // The slot is kept even for a broken or missing connection; its next use reconnects.
    store_.Release(std::move(slot_));
}

bool PostgresTransaction::Run(std::string_view sql, const std::vector<SqlValue>& params,
                              Outcome& out, StoreError& error) {
    if (!connection_) {
        error = {StoreErrorKind::Open, "no transaction"};
        return false;
    }
    auto answer = std::make_shared<PipelinedConnection::Answer>();
    answer->rows = std::make_shared<PrefetchedRows>();
    if (!connection_->Send(sql, params, answer, error) || !connection_->Sync(error)) return false;
    out.rows = std::move(answer->rows->rows);
    out.changed = answer->changed;
    return true;
}

bool PostgresTransaction::Queue(std::string_view sql, const std::vector<SqlValue>& params,
                                StoreError& error) {
    if (!connection_) {
        error = {StoreErrorKind::Open, "no transaction"};
        return false;
    }
    return connection_->Send(sql, params, nullptr, error);
}

bool PostgresTransaction::QueueQuery(std::string_view sql, const std::vector<SqlValue>& params,
                                     const Prefetched& into, StoreError& error) {
    if (!connection_) {
        error = {StoreErrorKind::Open, "no transaction"};
        return false;
    }
    auto answer = std::make_shared<PipelinedConnection::Answer>();
    answer->rows = into;
    return connection_->Send(sql, params, std::move(answer), error);
}

bool PostgresTransaction::Flush(StoreError& error) {
    if (!connection_) {
        error = {StoreErrorKind::Open, "no transaction"};
        return false;
    }
    return connection_->Sync(error);
}

bool PostgresTransaction::CommitNow(StoreError& error) {
    if (!connection_) {
        error = {StoreErrorKind::Open, "no transaction"};
        return false;
    }
    if (!open_) {
        // A read: statements still queued run now.
        if (connection_->Sync(error)) return true;
        error.kind = StoreErrorKind::Commit;
        return false;
    }
    auto answer = std::make_shared<PipelinedConnection::Answer>();
    // Timed with the statements still queued ahead of it, which travel in the same round trip.
    const auto started = std::chrono::steady_clock::now();
    if (!connection_->SendFixed("COMMIT", answer, error)) return false;
    const bool synced = connection_->Sync(error);
    const std::string& status = answer->status;
    // A COMMIT that ran answers "COMMIT"; one that found the transaction failed answers
    // "ROLLBACK". A failure anywhere in the batch skipped the COMMIT itself: rolled back below.
    if (synced && status == "COMMIT") {
        open_ = false;
        // Each write transaction commits on its own: one write per commit.
        store_.metrics().RecordCommit(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 1);
        return true;
    }
    if (synced) error = {StoreErrorKind::Commit, "commit: the transaction was rolled back"};
    error.kind = StoreErrorKind::Commit;
    if (error.message.rfind("commit: ", 0) != 0) error.message = "commit: " + error.message;
    return false;
}

}  // namespace

StoreOpenResult OpenPostgresStore(const std::string& url, int poolSize) {
    // One connection now, to fail early on a bad URL; the rest as the load needs them.
    std::string error;
    auto first = PipelinedConnection::Open(url, error);
    if (!first) return {nullptr, StoreError{StoreErrorKind::Open, "postgresql: " + error}};
    return {std::make_unique<PostgresStore>(url, std::move(first), poolSize), std::nullopt};
}

}  // namespace quillet::backendd
