#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/backend/SqlStore.h"
#include "server/backend/TimeFormat.h"

namespace quillet::backendd {

/// A coupon as the operator writes it. The code itself is stored only as its hash.
struct CouponDefinition {
    std::string code;
    std::vector<std::string> items;  ///< catalog ids; bundles are opened on redemption
    int coins = 0;
    std::optional<int> uses;  ///< redemptions in all; none: unlimited
};

/// What a redemption found.
struct CouponRecord {
    std::string codeHash;
    std::vector<std::string> items;
    int coins = 0;
};

enum class CouponRefusal { None, NotFound, AlreadyRedeemed, Exhausted };

class Coupons {
public:
    /// A code a client can type: 12 to 64 printable ASCII characters without spaces.
    static bool IsValidCode(const std::string& code);
    /// Adds or replaces a coupon; false when the code is not valid.
    static bool Put(StoreTransaction& tx, const CouponDefinition& coupon, UnixMillis now);
    /// Records the redemption by this player, or says why not. The coupon row is locked so
    /// the use cap holds under concurrent redemptions.
    static CouponRefusal Redeem(StoreTransaction& tx, const std::string& code,
                                const std::string& playerId, UnixMillis now, CouponRecord& out);
    static nlohmann::json ToJson(const CouponDefinition& coupon);
};

}  // namespace quillet::backendd
