#pragma once

#include <map>
#include <string>

#include "server/backend/RewardRules.h"
#include "server/backend/SqlStore.h"
#include "server/backend/TimeFormat.h"
#include "services/backend/wire/BackendRecords.h"

namespace quillet::backendd {

/// A player's virtual currencies. Recharging currencies (ad tickets) gain one unit per period
/// up to their maximum; the gain is computed from the time of the last change, so reading
/// needs no write. Every change runs inside the caller's transaction, after the player's row
/// has been locked.
class Wallet {
public:
    Wallet(StoreTransaction& tx, const RewardRules& rules, UnixMillis now)
        : tx_(tx), rules_(rules), now_(now) {}

    /// Every balance as of now, with recharge times for the currencies that recharge.
    std::map<std::string, int> Balances(const std::string& playerId,
                                        std::map<std::string, backend::CurrencyRecharge>* recharge);
    /// Balances in two steps: the query is sent first, to be read after others sent with it.
    Prefetched SendBalances(const std::string& playerId);
    std::map<std::string, int> Balances(const Prefetched& query,
                                        std::map<std::string, backend::CurrencyRecharge>* recharge);
    /// Adds a non-negative amount (creating the balance at 0 first).
    void Add(const std::string& playerId, const std::string& code, long long amount);
    /// Takes the amount if the balance covers it; false (and nothing changed) otherwise.
    bool Spend(const std::string& playerId, const std::string& code, long long amount);

private:
    struct Balance {
        long long amount = 0;
        UnixMillis rechargedAt = 0;
    };
    Balance Recharged(const std::string& code, Balance stored) const;
    /// Writes the recharged balance so that a change starts from it.
    Balance Settle(const std::string& playerId, const std::string& code);

    StoreTransaction& tx_;
    const RewardRules& rules_;
    UnixMillis now_;
};

}  // namespace quillet::backendd
