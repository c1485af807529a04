#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/backend/SqlStore.h"
#include "server/backend/TimeFormat.h"

namespace quillet::backendd {

/// The kinds of identifier an account signs in or links with.
enum class IdentityKind { CustomId, AndroidDevice, GameCenter };
std::string_view IdentityKindName(IdentityKind kind);

struct PlayerRow {
    std::string id;
    std::optional<std::string> displayName;
    UnixMillis createdAt = 0;
    UnixMillis lastLoginAt = 0;
    long long exp = 0;
    int level = 1;
    int dataVersion = 0;
    UnixMillis dataUpdatedAt = 0;
    bool gameOpen = false;
    long long lastGameCoins = 0;
    bool doubleRewardOpen = false;
};

enum class LinkOutcome { Linked, AlreadyLinkedHere, ClaimedByAnother, PlayerHasAnother };

/// Players, their sign-in identifiers and their session tickets. Identifiers and tickets are
/// bearer secrets: only their SHA-256 is stored, and neither is ever logged.
class Accounts {
public:
    static constexpr UnixMillis kTicketLifetime = 24 * kHour;

    static std::optional<std::string> FindByIdentity(StoreTransaction& tx, IdentityKind kind,
                                                     const std::string& identifier);
    /// Creates a player bound to the identifier. When another transaction bound it first, the
    /// new player is dropped and that account's id is answered instead (`created` false).
    static std::string CreateWithIdentity(StoreTransaction& tx, IdentityKind kind,
                                          const std::string& identifier, UnixMillis now,
                                          bool& created);
    static LinkOutcome Link(StoreTransaction& tx, IdentityKind kind, const std::string& identifier,
                            const std::string& playerId, bool force, UnixMillis now);

    /// A new ticket for the player (also prunes expired ones).
    static std::string IssueTicket(StoreTransaction& tx, const std::string& playerId,
                                   UnixMillis now);
    /// The player the ticket belongs to, while it is valid.
    static std::optional<std::string> PlayerForTicket(StoreTransaction& tx,
                                                      const std::string& ticket, UnixMillis now);

    /// Locks the player's row for the rest of the transaction (so two requests of one player
    /// move value one after the other); false when there is no such player.
    static bool Lock(StoreTransaction& tx, const std::string& playerId);
    /// Lock and Load in one statement: the row as it stands, locked for the transaction.
    static std::optional<PlayerRow> LockAndLoad(StoreTransaction& tx, const std::string& playerId);
    /// The ticket's player, its row locked and loaded in the same statement (one round trip
    /// where writers run side by side); none when the ticket is not valid.
    static std::optional<PlayerRow> LockForTicket(StoreTransaction& tx, const std::string& ticket,
                                                  UnixMillis now);
    static std::optional<PlayerRow> Load(StoreTransaction& tx, const std::string& playerId);
    static void TouchLogin(StoreTransaction& tx, const std::string& playerId, UnixMillis now);
    static void SetDisplayName(StoreTransaction& tx, const std::string& playerId,
                               const std::string& name);
};

}  // namespace quillet::backendd
