/*
 * Keeps players, the identities they sign in with and their session tickets as rows, working
 * inside a transaction that the caller opens and commits. A sign-in looks an identity up or
 * creates a player for it, then receives a ticket; later requests turn that ticket back into a
 * player. Identifiers and tickets are hashed before they reach a query, so a lookup hashes its
 * input the same way and compares hashes. The loading functions share one column list and one row
 * reader, and differ in how they find the row and whether they lock it.
 */
#include "server/backend/Accounts.h"

#include <cctype>

#include "server/backend/Crypto.h"

namespace quillet::backendd {

// These names are stored in identities.kind and are also part of the hashed text, so changing one
// would leave existing rows unreachable.
std::string_view IdentityKindName(IdentityKind kind) {
    switch (kind) {
        case IdentityKind::CustomId:
            return "custom";
        case IdentityKind::AndroidDevice:
            return "android";
        case IdentityKind::GameCenter:
            return "gamecenter";
    }
    return "custom";
}

namespace {

// The kind goes into the hash too, so equal texts of two kinds never collide.
std::string IdentityHash(IdentityKind kind, const std::string& identifier) {
    // For example, CustomId with "abc" hashes the text "custom:abc", while GameCenter with "abc"
    // hashes "gamecenter:abc".
    return Sha256Hex(std::string(IdentityKindName(kind)) + ":" + identifier);
}

}  // namespace

std::optional<std::string> Accounts::FindByIdentity(StoreTransaction& tx, IdentityKind kind,
                                                    const std::string& identifier) {
    auto row = tx.QueryOne("SELECT player_id FROM identities WHERE kind = ? AND id_hash = ?",
                           {std::string(IdentityKindName(kind)), IdentityHash(kind, identifier)});
    if (!row) return std::nullopt;
    return row->Text(0);
}

// Inserts the player first, then tries to claim the identity for it; the unique (kind, id_hash)
// pair decides which of two competing sign-ups wins.
std::string Accounts::CreateWithIdentity(StoreTransaction& tx, IdentityKind kind,
                                         const std::string& identifier, UnixMillis now,
                                         bool& created) {
    // Sixteen hex digits, like the ids the hosted service hands out.
    std::string id = RandomHex(8);
    // The cast to unsigned char is required because toupper is undefined for negative values other
    // than EOF.
    for (auto& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    tx.Send(
        "INSERT INTO players (id, created_at, last_login_at, data_updated_at) VALUES (?, ?, ?, ?)",
        {id, now, now, now});
    // Exec is used for its row count: 1 means this player got the identity, 0 means the conflict
    // clause skipped the insert.
    const int64_t bound = tx.Exec(
        "INSERT INTO identities (kind, id_hash, player_id, linked_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (kind, id_hash) DO NOTHING",
        {std::string(IdentityKindName(kind)), IdentityHash(kind, identifier), id, now});
    // A failed transaction also leaves here, so the returned id counts for nothing until the
    // caller's commit succeeds.
    if (bound == 1 || !tx.ok()) {
        created = true;
        return id;
    }
    // The claim was lost, so the player inserted above has no identity and must go before the
    // winner's id is returned.
    tx.Send("DELETE FROM players WHERE id = ?", {id});
    created = false;
    // An empty string means that no owner could be read back either.
    return FindByIdentity(tx, kind, identifier).value_or("");
}

// Decides from the current owner first, then from the player's other identities, and writes only
// when both allow it. `force` overrides another owner but not PlayerHasAnother.
LinkOutcome Accounts::Link(StoreTransaction& tx, IdentityKind kind, const std::string& identifier,
                           const std::string& playerId, bool force, UnixMillis now) {
    const std::string kindName(IdentityKindName(kind));
    const std::string hash = IdentityHash(kind, identifier);
    if (auto owner = FindByIdentity(tx, kind, identifier)) {
        // Tested before `force`, so repeating a link writes nothing and keeps the old linked_at.
        if (*owner == playerId) return LinkOutcome::AlreadyLinkedHere;
        if (!force) return LinkOutcome::ClaimedByAnother;
    }
    // One identifier of each kind per account (devices excepted: a player may use several).
    if (kind != IdentityKind::AndroidDevice &&
        tx.QueryOne("SELECT 1 FROM identities WHERE player_id = ? AND kind = ? AND id_hash <> ?",
                    {playerId, kindName, hash}))
        return LinkOutcome::PlayerHasAnother;
    // One statement covers both cases: a free identity is inserted, and a forced one changes its
    // player_id. The previous owner's players row is left alone.
    tx.Send(
        "INSERT INTO identities (kind, id_hash, player_id, linked_at) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (kind, id_hash) DO UPDATE SET player_id = excluded.player_id, "
        "linked_at = excluded.linked_at",
        {kindName, hash, playerId, now});
    return LinkOutcome::Linked;
}

std::string Accounts::IssueTicket(StoreTransaction& tx, const std::string& playerId,
                                  UnixMillis now) {
    // Uses <= where the lookups use >, so a ticket expiring exactly now is already invalid and
    // pruning cannot remove a valid one.
    tx.Send("DELETE FROM sessions WHERE expires_at <= ?", {now});
    // 256 random bits; the player id in front only helps a human reading a log of their own.
    const std::string ticket = playerId + "-" + RandomHex(32);
    // The plain ticket exists only in the return value; it cannot be recovered from the stored
    // hash.
    tx.Send("INSERT INTO sessions (ticket_hash, player_id, expires_at) VALUES (?, ?, ?)",
            {Sha256Hex(ticket), playerId, now + kTicketLifetime});
    return ticket;
}

std::optional<std::string> Accounts::PlayerForTicket(StoreTransaction& tx,
                                                     const std::string& ticket, UnixMillis now) {
    // Rejects impossible input before hashing or querying. An issued ticket is far below the
    // limit: 16 id digits, a dash and 64 random digits make 81 characters.
    if (ticket.empty() || ticket.size() > 256) return std::nullopt;
    auto row =
        tx.QueryOne("SELECT player_id FROM sessions WHERE ticket_hash = ? AND expires_at > ?",
                    {Sha256Hex(ticket), now});
    if (!row) return std::nullopt;
    return row->Text(0);
}

bool Accounts::Lock(StoreTransaction& tx, const std::string& playerId) {
    return tx
        .QueryOne("SELECT id FROM players WHERE id = ?" + std::string(tx.Lock(RowLock::Update)),
                  {playerId})
        .has_value();
}

namespace {

// The order is a contract with PlayerFromRow, which reads by position, and the p. prefix requires
// each query to alias players as p. Add new columns at the end and extend the reader with them.
constexpr std::string_view kPlayerColumns =
    "p.id, p.display_name, p.created_at, p.last_login_at, p.exp, p.level, p.data_version, "
    "p.data_updated_at, p.game_open, p.last_game_coins, p.double_reward_open";

PlayerRow PlayerFromRow(const SqlRow& row) {
    PlayerRow p;
    p.id = row.Text(0);
    // A null name stays an empty optional, which keeps "no name set" distinct from an empty name.
    if (!row.IsNull(1)) p.displayName = row.Text(1);
    p.createdAt = row.Int(2);
    p.lastLoginAt = row.Int(3);
    p.exp = row.Int(4);
    p.level = static_cast<int>(row.Int(5, 1));
    p.dataVersion = static_cast<int>(row.Int(6));
    p.dataUpdatedAt = row.Int(7);
    p.gameOpen = row.Int(8) != 0;
    p.lastGameCoins = row.Int(9);
    p.doubleRewardOpen = row.Int(10) != 0;
    return p;
}

// `lock` is pasted into the SQL as text, so it must come from code such as tx.Lock, whereas the
// player id is bound as a parameter.
std::optional<PlayerRow> LoadWith(StoreTransaction& tx, std::string_view lock,
                                  const std::string& playerId) {
    auto row = tx.QueryOne("SELECT " + std::string(kPlayerColumns) +
                               " FROM players p WHERE p.id = ?" + std::string(lock),
                           {playerId});
    if (!row) return std::nullopt;
    return PlayerFromRow(*row);
}

}  // namespace

std::optional<PlayerRow> Accounts::Load(StoreTransaction& tx, const std::string& playerId) {
    return LoadWith(tx, "", playerId);
}

std::optional<PlayerRow> Accounts::LockAndLoad(StoreTransaction& tx, const std::string& playerId) {
    return LoadWith(tx, tx.Lock(RowLock::Update), playerId);
}

// Joins the session to its player so that validity check, lock and load happen together; an
// unknown and an expired ticket both give no row.
std::optional<PlayerRow> Accounts::LockForTicket(StoreTransaction& tx, const std::string& ticket,
                                                 UnixMillis now) {
    if (ticket.empty() || ticket.size() > 256) return std::nullopt;
    // Locks the session's row too: it is the player's own, and any request with this ticket
    // waits for the player's row anyway.
    auto row = tx.QueryOne("SELECT " + std::string(kPlayerColumns) +
                               " FROM sessions s JOIN players p ON p.id = s.player_id "
                               "WHERE s.ticket_hash = ? AND s.expires_at > ?" +
                               std::string(tx.Lock(RowLock::Update)),
                           {Sha256Hex(ticket), now});
    if (!row) return std::nullopt;
    return PlayerFromRow(*row);
}

void Accounts::TouchLogin(StoreTransaction& tx, const std::string& playerId, UnixMillis now) {
    tx.Send("UPDATE players SET last_login_at = ? WHERE id = ?", {now, playerId});
}

// Does not look for other players with the same name, so callers that search by name must expect
// several matches.
void Accounts::SetDisplayName(StoreTransaction& tx, const std::string& playerId,
                              const std::string& name) {
    tx.Send("UPDATE players SET display_name = ? WHERE id = ?", {name, playerId});
}

}  // namespace quillet::backendd
