#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/backend/StoreMetrics.h"

namespace quillet::backendd {

/// A statement parameter: null, an integer or a text. Statements always take their values as
/// parameters ("?" placeholders); nothing from a request is ever spliced into SQL text.
using SqlValue = std::variant<std::monostate, int64_t, std::string>;

/// One result row; every cell comes back as text (or null), read with the typed getters.
struct SqlRow {
    std::vector<std::optional<std::string>> cells;

    bool IsNull(size_t i) const { return i >= cells.size() || !cells[i]; }
    int64_t Int(size_t i, int64_t fallback = 0) const;
    std::string Text(size_t i) const { return IsNull(i) ? std::string() : *cells[i]; }
};

/// The rows of a query sent ahead (StoreTransaction::Prefetch), filled in when the store reads
/// its answer.
struct PrefetchedRows {
    bool ready = false;
    std::vector<SqlRow> rows;
};
using Prefetched = std::shared_ptr<PrefetchedRows>;

enum class StoreErrorKind { Open, Busy, Statement, Commit };

struct StoreError {
    StoreErrorKind kind = StoreErrorKind::Statement;
    std::string message;
};

enum class TxMode { Read, Write };
enum class RowLock { Update, Share };
/// How a transaction holds the statistics' seasons: a report that writes into the current
/// season shares them, a reset that starts the next season takes them alone.
enum class SeasonHold { Shared, Alone };

/// One transaction on one pooled connection. The first failing statement poisons it: later
/// statements do nothing and return nothing, and Commit fails, so an operation may run its
/// statements and check once at the end. Destroying it without Commit rolls back.
class StoreTransaction {
public:
    virtual ~StoreTransaction() = default;

    std::vector<SqlRow> Query(std::string_view sql, std::initializer_list<SqlValue> params = {});
    std::vector<SqlRow> Query(std::string_view sql, const std::vector<SqlValue>& params);
    std::optional<SqlRow> QueryOne(std::string_view sql,
                                   std::initializer_list<SqlValue> params = {});
    /// Runs a statement; returns the number of rows it changed.
    int64_t Exec(std::string_view sql, std::initializer_list<SqlValue> params = {});
    /// Runs a statement whose answer the caller does not wait for. A store that queues its
    /// statements sends it with the next statement that answers (or with the commit), so that
    /// both cost one round trip; its failure then shows there: that statement answers nothing
    /// and Commit fails, as when a statement fails at once. Elsewhere it runs at once.
    void Send(std::string_view sql, std::initializer_list<SqlValue> params = {});
    void Send(std::string_view sql, const std::vector<SqlValue>& params);
    /// Sends a query whose rows are read later with Take: a store that queues its statements
    /// reads its answer with the next statement that answers, so that independent queries
    /// share one round trip. Elsewhere it runs at once.
    Prefetched Prefetch(std::string_view sql, std::initializer_list<SqlValue> params = {});
    /// The rows of a prefetched query, waiting for them now if they have not come yet; nothing
    /// when the transaction has failed.
    std::vector<SqlRow> Take(const Prefetched& query);

    bool ok() const { return !error_; }
    const std::optional<StoreError>& error() const { return error_; }

    /// The row-lock clause to append to a SELECT ("" where the whole transaction is already
    /// exclusive, as with SQLite's BEGIN IMMEDIATE).
    virtual std::string_view Lock(RowLock lock) const = 0;
    /// The statement that draws the next number of the reach order (who reached a statistic's
    /// value first), answering one row with the number. Here an update of a counter row, which
    /// suits a store whose writers take turns anyway; a store with concurrent writers draws
    /// from a sequence instead, so that no row is updated by every report.
    virtual std::string_view NextReachStatement() const {
        return "UPDATE counters SET value = value + 1 WHERE name = 'reach' RETURNING value";
    }
    /// Holds the statistics' seasons to the end of the transaction, so that no value is written
    /// into a season a reset has closed meanwhile. Nothing to do where writers take turns; a
    /// store with concurrent writers takes a lock that no row carries (every report shares it).
    virtual void HoldSeasons(SeasonHold) {}
    /// An SQL expression that draws the next number of the reach order inside a statement, for
    /// a store that has one; empty: run NextReachStatement first.
    virtual std::string_view NextReachExpression() const { return ""; }
    /// An SQL expression for the number NextReachExpression last drew in this transaction;
    /// empty where there is none.
    virtual std::string_view LastReachExpression() const { return ""; }
    /// Commits; false (with error()) when the transaction had failed or the commit fails.
    bool Commit();

protected:
    struct Outcome {
        std::vector<SqlRow> rows;
        int64_t changed = 0;
    };
    /// Runs one statement; on failure sets `error` and returns false.
    virtual bool Run(std::string_view sql, const std::vector<SqlValue>& params, Outcome& out,
                     StoreError& error) = 0;
    /// Queues one statement whose answer is not awaited; runs it at once unless overridden.
    virtual bool Queue(std::string_view sql, const std::vector<SqlValue>& params,
                       StoreError& error) {
        Outcome ignored;
        return Run(sql, params, ignored, error);
    }
    /// Queues one query whose rows go to `into` when its answer is read; runs it at once
    /// unless overridden.
    virtual bool QueueQuery(std::string_view sql, const std::vector<SqlValue>& params,
                            const Prefetched& into, StoreError& error) {
        Outcome out;
        if (!Run(sql, params, out, error)) return false;
        into->rows = std::move(out.rows);
        into->ready = true;
        return true;
    }
    /// Reads every answer owed by what was queued.
    virtual bool Flush(StoreError&) { return true; }
    virtual bool CommitNow(StoreError& error) = 0;
    void Fail(StoreError error) {
        if (!error_) error_ = std::move(error);
    }

private:
    std::optional<StoreError> error_;
    bool committed_ = false;
};

/// A relational store: SQLite or PostgreSQL behind one interface and one schema.
class Store {
public:
    virtual ~Store() = default;
    /// A transaction; one that could not begin is returned already failed.
    virtual std::unique_ptr<StoreTransaction> Begin(TxMode mode) = 0;
    /// "sqlite" or "postgresql".
    virtual std::string_view Kind() const = 0;
    /// A statement that, run first in a write transaction, keeps two servers from migrating at
    /// once; empty when the write transaction already excludes the others.
    virtual std::string_view MigrationLockStatement() const = 0;
    /// Whether write transactions take turns (one writer at a time): then a request's ticket is
    /// checked in a read transaction of its own, so that a bad ticket never waits for the turn.
    virtual bool WritersTakeTurns() const = 0;
    /// Writers waiting for the write turn, to join the next grouped commit; 0 for a store that
    /// does not group its writers.
    virtual int QueuedWriters() const { return 0; }

    /// The time and size of the commits made so far.
    StoreMetrics& metrics() { return metrics_; }

private:
    StoreMetrics metrics_;
};

struct StoreOpenResult {
    std::unique_ptr<Store> store;
    std::optional<StoreError> error;
};

/// "sqlite:PATH" (a file, WAL), "sqlite::memory:" (private to this process) or
/// "postgresql://..." / "postgres://..." (a libpq connection URL).
StoreOpenResult OpenStore(std::string_view url, int poolSize = 8);

/// The URL with any password replaced by "***", for logs.
std::string RedactStoreUrl(std::string_view url);

}  // namespace quillet::backendd
