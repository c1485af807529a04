/*
 * Stores coupons under the SHA-256 of their code and records who redeemed them. Redeem only books
 * the use and reports the coins and items; handing them out and committing the transaction are
 * left to the caller.
 */
#include "server/backend/Coupons.h"

#include "server/backend/Crypto.h"

namespace quillet::backendd {

using nlohmann::json;

bool Coupons::IsValidCode(const std::string& code) {
    if (code.size() < 12 || code.size() > 64) return false;
    for (unsigned char c : code)
        if (c <= ' ' || c >= 127) return false;
    return true;
}

bool Coupons::Put(StoreTransaction& tx, const CouponDefinition& coupon, UnixMillis now) {
    if (!IsValidCode(coupon.code)) return false;
    SqlValue maxUses;
    if (coupon.uses) maxUses = int64_t{*coupon.uses};
    // Replacing a coupon keeps its uses count and created_at: one used 40 times that gets a cap of
    // 30 is exhausted at once.
    tx.Exec(
        "INSERT INTO coupons (code_hash, items, coins, max_uses, uses, created_at) "
        "VALUES (?, ?, ?, ?, 0, ?) ON CONFLICT (code_hash) DO UPDATE SET items = excluded.items, "
        "coins = excluded.coins, max_uses = excluded.max_uses",
        {Sha256Hex(coupon.code), json(coupon.items).dump(), int64_t{coupon.coins}, maxUses, now});
    return true;
}

CouponRefusal Coupons::Redeem(StoreTransaction& tx, const std::string& code,
                              const std::string& playerId, UnixMillis now, CouponRecord& out) {
    const std::string hash = Sha256Hex(code);
    auto row = tx.QueryOne("SELECT items, coins, max_uses, uses FROM coupons WHERE code_hash = ?" +
                               std::string(tx.Lock(RowLock::Update)),
                           {hash});
    if (!row) return CouponRefusal::NotFound;
    // Asked before the cap, so a player who has already redeemed a used-up coupon gets
    // AlreadyRedeemed, not Exhausted.
    if (tx.QueryOne("SELECT 1 FROM coupon_redemptions WHERE code_hash = ? AND player_id = ?",
                    {hash, playerId}))
        return CouponRefusal::AlreadyRedeemed;
    // A null max_uses means no cap. With a cap of 3, a count of 2 passes and becomes 3 below; the
    // next player is refused.
    if (!row->IsNull(2) && row->Int(3) >= row->Int(2)) return CouponRefusal::Exhausted;
    tx.Exec("INSERT INTO coupon_redemptions (code_hash, player_id, redeemed_at) VALUES (?, ?, ?)",
            {hash, playerId, now});
    tx.Exec("UPDATE coupons SET uses = uses + 1 WHERE code_hash = ?", {hash});
    out.codeHash = hash;
    out.coins = static_cast<int>(row->Int(1));
    // Ids are appended to out.items, so the caller passes a fresh record; stored text that is not
    // a JSON list adds none.
    json items = json::parse(row->Text(0), nullptr, false);
    if (items.is_array())
        for (const auto& item : items)
            if (item.is_string()) out.items.push_back(item.get<std::string>());
    return CouponRefusal::None;
}

json Coupons::ToJson(const CouponDefinition& coupon) {
    // No cap is written as null, which ContentSeed::Load reads back as unlimited.
    return {{"code", coupon.code},
            {"items", coupon.items},
            {"coins", coupon.coins},
            {"uses", coupon.uses ? json(*coupon.uses) : json(nullptr)}};
}

}  // namespace quillet::backendd
