#pragma once

#include <string_view>

#include "server/backend/SqlStore.h"

namespace quillet::backendd {

/// SQLite: one file in WAL mode, or ":memory:" (one private connection). Write transactions
/// are BEGIN IMMEDIATE with a busy timeout, and are also serialised inside the process, so a
/// losing writer waits its turn instead of failing on a locked database. On a file, writers that
/// queue up share one transaction (a savepoint each) and one durable commit, which none of them
/// reports as done before it is.
StoreOpenResult OpenSqliteStore(std::string_view path, int poolSize);

}  // namespace quillet::backendd
