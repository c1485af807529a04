#include "server/backend/PostgresStore.h"

#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include <pqxx/pqxx>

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

/// A pooled connection and the statements it has prepared: each statement text is parsed and
/// planned once per connection, not at every call. The cache has a bound, past which a
/// statement runs unprepared, so that no mix of texts can grow it without end.
struct PooledConnection {
    static constexpr size_t kMaxPrepared = 512;

    std::unique_ptr<pqxx::connection> connection;
    std::unordered_map<std::string, std::string> prepared;  // statement text -> its name

    /// The prepared name for the text, preparing it on first use; empty past the bound.
    const std::string* Prepared(std::string_view sql) {
        const std::string key(sql);
        if (auto found = prepared.find(key); found != prepared.end()) return &found->second;
        if (prepared.size() >= kMaxPrepared) return nullptr;
        const std::string name = "q" + std::to_string(prepared.size());
        connection->prepare(name, NumberPlaceholders(sql));
        return &prepared.emplace(key, name).first->second;
    }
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
    void HoldSeasons(SeasonHold hold) override {
        // One fixed advisory lock key for "statistic seasons", held to the commit. Shared
        // advisory locks live in the lock table only: no tuple is written to take one.
        Query(hold == SeasonHold::Shared ? "SELECT pg_advisory_xact_lock_shared(7361020502)"
                                         : "SELECT pg_advisory_xact_lock(7361020502)");
    }

protected:
    bool Run(std::string_view sql, const std::vector<SqlValue>& params, Outcome& out,
             StoreError& error) override;
    bool CommitNow(StoreError& error) override;

private:
    PostgresStore& store_;
    std::unique_ptr<PooledConnection> connection_;
    std::unique_ptr<pqxx::transaction_base> work_;
};

class PostgresStore final : public Store {
public:
    PostgresStore(std::string url, std::unique_ptr<pqxx::connection> first, int poolSize)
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
        pooled.prepared.clear();
        try {
            pooled.connection = std::make_unique<pqxx::connection>(url_);
        } catch (const std::exception&) {
            pooled.connection.reset();
        }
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
                                         std::unique_ptr<PooledConnection> connection, TxMode mode)
    : store_(store), connection_(std::move(connection)) {
    try {
        if (!connection_->connection || !connection_->connection->is_open())
            store_.Reconnect(*connection_);
        if (!connection_->connection) {
            Fail({StoreErrorKind::Open, "postgresql: cannot connect"});
            return;
        }
        // A read under READ COMMITTED sees what was committed before each of its statements
        // began, inside a transaction or not: its statements run on their own, with no BEGIN
        // and COMMIT to wait for.
        if (mode == TxMode::Read)
            work_ = std::make_unique<pqxx::nontransaction>(*connection_->connection);
        else
            work_ = std::make_unique<pqxx::work>(*connection_->connection);
    } catch (const std::exception& e) {
        Fail({StoreErrorKind::Open, std::string("begin: ") + e.what()});
    }
}

PostgresTransaction::~PostgresTransaction() {
    try {
        if (work_) work_->abort();
    } catch (const std::exception&) {
        // The connection is broken; it is replaced on its next use.
    }
    work_.reset();
    // The slot is kept even for a broken or missing connection; its next use reconnects.
    store_.Release(std::move(connection_));
}

bool PostgresTransaction::Run(std::string_view sql, const std::vector<SqlValue>& params,
                              Outcome& out, StoreError& error) {
    if (!work_) {
        error = {StoreErrorKind::Open, "no transaction"};
        return false;
    }
    std::vector<std::string> texts;
    texts.reserve(params.size());
    for (const auto& p : params) {
        if (const auto* n = std::get_if<int64_t>(&p))
            texts.push_back(std::to_string(*n));
        else if (const auto* s = std::get_if<std::string>(&p))
            texts.push_back(*s);
        else
            texts.emplace_back();
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (size_t i = 0; i < params.size(); ++i)
        values.push_back(std::holds_alternative<std::monostate>(params[i]) ? nullptr
                                                                           : texts[i].c_str());
    try {
        const std::string* prepared = connection_->Prepared(sql);
        const pqxx::result result =
            prepared ? work_->exec_prepared(*prepared, pqxx::prepare::make_dynamic_params(values))
                     : work_->exec_params(NumberPlaceholders(sql),
                                          pqxx::prepare::make_dynamic_params(values));
        for (const auto& row : result) {
            SqlRow r;
            r.cells.reserve(row.size());
            for (const auto& field : row) {
                if (field.is_null())
                    r.cells.emplace_back(std::nullopt);
                else
                    r.cells.emplace_back(std::string(field.c_str(), field.size()));
            }
            out.rows.push_back(std::move(r));
        }
        out.changed = static_cast<int64_t>(result.affected_rows());
        return true;
    } catch (const std::exception& e) {
        error = {StoreErrorKind::Statement, e.what()};
        return false;
    }
}

bool PostgresTransaction::CommitNow(StoreError& error) {
    try {
        work_->commit();
        work_.reset();
        return true;
    } catch (const std::exception& e) {
        error = {StoreErrorKind::Commit, std::string("commit: ") + e.what()};
        return false;
    }
}

}  // namespace

StoreOpenResult OpenPostgresStore(const std::string& url, int poolSize) {
    // One connection now, to fail early on a bad URL; the rest as the load needs them.
    std::unique_ptr<pqxx::connection> first;
    try {
        first = std::make_unique<pqxx::connection>(url);
    } catch (const std::exception& e) {
        return {nullptr, StoreError{StoreErrorKind::Open, std::string("postgresql: ") + e.what()}};
    }
    return {std::make_unique<PostgresStore>(url, std::move(first), poolSize), std::nullopt};
}

}  // namespace quillet::backendd
