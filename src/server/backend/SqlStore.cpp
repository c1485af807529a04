/*
 * Keeps the failure rule of transactions in one place, so that a store supplies only hooks such as
 * Run, Queue and CommitNow. Statements and commits look at the stored error first, then call their
 * hook and hand a failure to Fail, which keeps the first one; after that no hook is called.
 * Opening a store by its URL scheme and masking passwords in URLs are here too.
 */
#include "server/backend/SqlStore.h"

#include <charconv>

#include "server/backend/PostgresStore.h"
#include "server/backend/SqliteStore.h"

namespace quillet::backendd {

int64_t SqlRow::Int(size_t i, int64_t fallback) const {
    if (IsNull(i)) return fallback;
    const std::string& text = *cells[i];
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole cell must be a number in range: "12" gives 12, while "12.5", an empty text or a
    // value past 64 bits gives the fallback.
    return ec == std::errc() && end == text.data() + text.size() ? value : fallback;
}

std::vector<SqlRow> StoreTransaction::Query(std::string_view sql,
                                            std::initializer_list<SqlValue> params) {
    return Query(sql, std::vector<SqlValue>(params));
}

std::vector<SqlRow> StoreTransaction::Query(std::string_view sql,
                                            const std::vector<SqlValue>& params) {
    if (error_) return {};
    Outcome out;
    StoreError error;
    if (!Run(sql, params, out, error)) {
        Fail(std::move(error));
        return {};
    }
    return std::move(out.rows);
}

std::optional<SqlRow> StoreTransaction::QueryOne(std::string_view sql,
                                                 std::initializer_list<SqlValue> params) {
    auto rows = Query(sql, params);
    // A failed query and one without rows look alike here; ok() tells them apart.
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

int64_t StoreTransaction::Exec(std::string_view sql, std::initializer_list<SqlValue> params) {
    if (error_) return 0;
    Outcome out;
    StoreError error;
    if (!Run(sql, std::vector<SqlValue>(params), out, error)) {
        Fail(std::move(error));
        return 0;
    }
    return out.changed;
}

void StoreTransaction::Send(std::string_view sql, std::initializer_list<SqlValue> params) {
    Send(sql, std::vector<SqlValue>(params));
}

void StoreTransaction::Send(std::string_view sql, const std::vector<SqlValue>& params) {
    if (error_) return;
    StoreError error;
    if (!Queue(sql, params, error)) Fail(std::move(error));
}

Prefetched StoreTransaction::Prefetch(std::string_view sql,
                                      std::initializer_list<SqlValue> params) {
    auto query = std::make_shared<PrefetchedRows>();
    // The handle is never null; after a failure it stays not ready and Take answers nothing.
    if (error_) return query;
    StoreError error;
    if (!QueueQuery(sql, std::vector<SqlValue>(params), query, error)) Fail(std::move(error));
    return query;
}

std::vector<SqlRow> StoreTransaction::Take(const Prefetched& query) {
    if (error_ || !query) return {};
    if (!query->ready) {
        StoreError error;
        // One Flush reads the answers of the other queued queries too, so their Takes need no
        // further wait.
        if (!Flush(error)) {
            Fail(std::move(error));
            return {};
        }
    }
    if (!query->ready) return {};
    query->ready = false;  // taken: a second Take answers nothing
    return std::move(query->rows);
}

bool StoreTransaction::Commit() {
    if (error_) return false;
    // A repeated Commit answers true without reaching CommitNow again.
    if (committed_) return true;
    StoreError error;
    if (!CommitNow(error)) {
        Fail(std::move(error));
        return false;
    }
    committed_ = true;
    return true;
}

StoreOpenResult OpenStore(std::string_view url, int poolSize) {
    // Dropping the 7 characters of "sqlite:" turns "sqlite::memory:" into ":memory:".
    if (url.starts_with("sqlite:")) return OpenSqliteStore(url.substr(7), poolSize);
    if (url.starts_with("postgresql://") || url.starts_with("postgres://"))
        return OpenPostgresStore(std::string(url), poolSize);
    return {nullptr, StoreError{StoreErrorKind::Open,
                                "unknown store URL (use sqlite:PATH or postgresql://...)"}};
}

std::string RedactStoreUrl(std::string_view url) {
    std::string out(url);
    // user:password@host
    const auto scheme = out.find("://");
    if (scheme != std::string::npos) {
        const auto at = out.find('@', scheme + 3);
        const auto colon = at == std::string::npos ? at : out.substr(0, at).find(':', scheme + 3);
        if (colon != std::string::npos) out.replace(colon + 1, at - colon - 1, "***");
    }
    // ?password=... or &password=...
    for (const char* key : {"?password=", "&password="}) {
        const auto start = out.find(key);
        if (start == std::string::npos) continue;
        const auto value = start + std::string_view(key).size();
        const auto end = out.find('&', value);
        // The value ends at the next '&' or the end of the URL, so later parameters survive.
        out.replace(value, (end == std::string::npos ? out.size() : end) - value, "***");
    }
    return out;
}

}  // namespace quillet::backendd
