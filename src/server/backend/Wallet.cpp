/*
 * Computes, reports and changes currency balances, with recharge worked out from a stored amount
 * and timestamp. Recharged does that arithmetic without touching the store; Balances uses it for
 * reads, and Settle writes its result before a change to a recharging currency. Add and Spend then
 * update the settled row. All of them use the single time given at construction, so one wallet
 * sees one consistent moment.
 */
#include "server/backend/Wallet.h"

#include <algorithm>
#include <limits>

namespace quillet::backendd {

namespace {
// Balances are handed out as int, so this is the largest amount Add stores.
constexpr long long kMaxBalance = std::numeric_limits<int>::max();
}

// Currencies without a recharge rule come back untouched. An amount already above the recharge
// maximum is kept, not cut down to it.
Wallet::Balance Wallet::Recharged(const std::string& code, Balance stored) const {
    auto rule = rules_.currencies().find(code);
    if (rule == rules_.currencies().end() || rule->second.rechargeSeconds <= 0) return stored;
    const long long max = rule->second.rechargeMax;
    const UnixMillis period = rule->second.rechargeSeconds * kSecond;
    if (stored.amount < max && now_ > stored.rechargedAt) {
        const long long periods = (now_ - stored.rechargedAt) / period;
        const long long gained = std::min(periods, max - stored.amount);
        stored.amount += gained;
        // The clock moves by whole periods, not to now, so the started period is not lost. With a
        // period of 600 s, 2 units stored at 0 s and a maximum of 5, a read at 1500 s gives 4
        // units and a clock of 1200 s: 300 s already count towards the next unit.
        stored.rechargedAt += periods * period;
    }
    // At the maximum the clock stands still: the next period starts when a unit is spent.
    if (stored.amount >= max) stored.rechargedAt = now_;
    return stored;
}

std::map<std::string, int> Wallet::Balances(
    const std::string& playerId, std::map<std::string, backend::CurrencyRecharge>* recharge) {
    return Balances(SendBalances(playerId), recharge);
}

Prefetched Wallet::SendBalances(const std::string& playerId) {
    return tx_.Prefetch("SELECT code, balance, recharged_at FROM currencies WHERE player_id = ?",
                        {playerId});
}

std::map<std::string, int> Wallet::Balances(
    const Prefetched& query, std::map<std::string, backend::CurrencyRecharge>* recharge) {
    std::map<std::string, int> out;
    for (const auto& row : tx_.Take(query)) {
        const std::string code = row.Text(0);
        const Balance balance = Recharged(code, {row.Int(1), row.Int(2)});
        out[code] = static_cast<int>(std::min(balance.amount, kMaxBalance));
        auto rule = rules_.currencies().find(code);
        if (recharge && rule != rules_.currencies().end() && rule->second.rechargeSeconds > 0) {
            backend::CurrencyRecharge info;
            info.rechargeMax = rule->second.rechargeMax;
            if (balance.amount < rule->second.rechargeMax) {
                const UnixMillis next =
                    balance.rechargedAt + rule->second.rechargeSeconds * kSecond;
                // Rounds up, so 1 ms left reports 1 second. Below the maximum, next is always
                // later than now_, so this never reports 0 while a unit is still due.
                info.secondsToRecharge = static_cast<int>((next - now_ + kSecond - 1) / kSecond);
                info.rechargeTime = FormatIso8601(next);
            } else {
                info.rechargeTime = FormatIso8601(now_);
            }
            (*recharge)[code] = info;
        }
    }
    return out;
}

Wallet::Balance Wallet::Settle(const std::string& playerId, const std::string& code) {
    auto row = tx_.QueryOne(
        "SELECT balance, recharged_at FROM currencies WHERE player_id = ? AND code = ?",
        {playerId, code});
    // A missing balance starts at 0 with its clock at now_, so a recharging currency gains its
    // first unit one full period later. The row must exist for the updates in Add and Spend to
    // match.
    if (!row) {
        tx_.Send(
            "INSERT INTO currencies (player_id, code, balance, recharged_at) VALUES (?, ?, 0, ?)",
            {playerId, code, now_});
        return {0, now_};
    }
    const Balance stored{row->Int(0), row->Int(1)};
    const Balance settled = Recharged(code, stored);
    // At the maximum the amount is unchanged but the clock still has to be written. Otherwise a
    // unit spent from a balance that had been full for an hour would be measured from the old time
    // and could be regained at once.
    if (settled.amount != stored.amount || settled.rechargedAt != stored.rechargedAt)
        tx_.Send(
            "UPDATE currencies SET balance = ?, recharged_at = ? WHERE player_id = ? AND code = ?",
            {settled.amount, settled.rechargedAt, playerId, code});
    return settled;
}

void Wallet::Add(const std::string& playerId, const std::string& code, long long amount) {
    if (amount <= 0) return;
    auto rule = rules_.currencies().find(code);
    if (rule == rules_.currencies().end() || rule->second.rechargeSeconds <= 0) {
        // Nothing to settle first: one statement creates or raises the balance, up to the cap.
        const long long capped = std::min(amount, kMaxBalance);
        // The cap is tested by subtraction, so the sum is formed only when it fits. Adding 100 to
        // 2147483600 compares it with 2147483547 and stores 2147483647.
        tx_.Send(
            "INSERT INTO currencies (player_id, code, balance, recharged_at) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (player_id, code) DO UPDATE SET balance = CASE "
            "WHEN currencies.balance > ? - excluded.balance THEN ? "
            "ELSE currencies.balance + excluded.balance END",
            {playerId, code, capped, now_, kMaxBalance, kMaxBalance});
        return;
    }
    const Balance settled = Settle(playerId, code);
    // Only kMaxBalance limits an addition, so a grant may lift a recharging currency above its
    // recharge maximum; it then gains nothing until spending takes it below.
    const long long updated = std::min(settled.amount + amount, kMaxBalance);
    tx_.Send("UPDATE currencies SET balance = ? WHERE player_id = ? AND code = ?",
             {updated, playerId, code});
}

bool Wallet::Spend(const std::string& playerId, const std::string& code, long long amount) {
    // A negative amount would raise the balance through the subtraction below.
    if (amount < 0) return false;
    // Units gained since the last change must be in the row before the update tests it. If the
    // spend is then refused, the settled row stays written, but it reads the same as before at
    // this moment.
    Settle(playerId, code);
    // The balance check is part of the update itself, so it holds whatever ran before.
    const int64_t changed = tx_.Exec(
        "UPDATE currencies SET balance = balance - ? WHERE player_id = ? AND code = ? AND balance "
        ">= ?",
        {amount, playerId, code, amount});
    return changed == 1;
}

}  // namespace quillet::backendd
