#pragma once

#include <optional>

#include "server/backend/SqlStore.h"

namespace quillet::backendd {

/// The one schema both stores use, as numbered migrations. Migrate brings a store of any older
/// version up to date in one transaction; a store newer than this server is refused.
class Schema {
public:
    static int LatestVersion();
    /// The store's version after migrating, or the error.
    static std::optional<StoreError> Migrate(Store& store, int* versionOut = nullptr);
};

}  // namespace quillet::backendd
