#pragma once

#include <string>

#include "server/backend/SqlStore.h"

namespace quillet::backendd {

/// PostgreSQL through libpq in pipeline mode: a pool of connections, READ COMMITTED transactions
/// with explicit row locks where value moves. Statements are written with "?" placeholders and
/// numbered here.
StoreOpenResult OpenPostgresStore(const std::string& url, int poolSize);

/// "?" placeholders outside quotes become "$1", "$2", ...
std::string NumberPlaceholders(std::string_view sql);

}  // namespace quillet::backendd
