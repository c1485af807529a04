#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/backend/SqlStore.h"
#include "server/backend/TimeFormat.h"

namespace quillet::backendd {

/// The operator's switches shared by every player (maintenance, minimum version, news...).
class TitleData {
public:
    static std::map<std::string, std::string> Get(
        StoreTransaction& tx, const std::optional<std::vector<std::string>>& keys);
    static std::optional<std::string> GetOne(StoreTransaction& tx, const std::string& key);
    /// GetOne in two steps: the query is sent first, to be read after others sent with it.
    static Prefetched SendGetOne(StoreTransaction& tx, const std::string& key);
    static std::optional<std::string> GetOne(StoreTransaction& tx, const Prefetched& query);
    static void Set(StoreTransaction& tx, const std::string& key, const std::string& value,
                    UnixMillis now);
};

/// Server-wide settings kept in the store (the reward rules, the seed marker).
class Settings {
public:
    static std::optional<std::string> Get(StoreTransaction& tx, const std::string& name);
    static void Set(StoreTransaction& tx, const std::string& name, const std::string& value);
};

}  // namespace quillet::backendd
