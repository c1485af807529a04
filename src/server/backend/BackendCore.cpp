/*
 * Runs one named operation from JSON body to envelope. Opening migrates the store before anything
 * reads it, seeds it, parses the stored reward rules and applies overdue statistic resets. After
 * that each call looks its name up in a constant table, applies resets that have come due,
 * resolves the ticket to a player, asks the admission callback and runs the handler in a
 * transaction. Errors leave before the commit, so a handler's writes last only with a successful
 * answer. Threads share the next reset time, held as an atomic, and the random generator, held
 * under a mutex.
 */
#include "server/backend/BackendCore.h"

#include <array>

#include "server/backend/Accounts.h"
#include "server/backend/ClientOperations.h"
#include "server/backend/CloudFunctions.h"
#include "server/backend/ContentSeed.h"
#include "server/backend/Crypto.h"
#include "server/backend/Leaderboards.h"
#include "server/backend/Schema.h"
#include "server/backend/TitleData.h"
#include "services/backend/wire/BackendCodec.h"

namespace quillet::backendd {

using backend::BackendError;
using backend::ErrorKind;
using nlohmann::json;

namespace {

// The request type is hidden inside the function pointer, so handlers with different request
// records fit in one constexpr array. The signIn flag makes Handle skip the ticket check, and
// writes picks the transaction mode and the player lock.
struct OperationEntry {
    std::string_view name;
    OperationReply (*run)(OperationContext&);
    bool signIn;
    bool writes;
};

/// Reads the body into the operation's request record with the request's field description,
/// then runs the handler; a body that does not fit is refused before any work.
template <typename Request, OperationReply (*Handler)(OperationContext&, const Request&)>
OperationReply Run(OperationContext& c) {
    // Value-initialised, so no plain field holds an indeterminate value when ReadFields starts
    // filling the record.
    Request request{};
    if (auto error = backend::ReadFields(c.body, request))
        return OperationReply::Fail(ErrorKind::InvalidParams, *error);
    return Handler(c, request);
}

/// An operation of the client's list: its name and whether it signs in come from there.
template <typename Request, OperationReply (*Handler)(OperationContext&, const Request&)>
constexpr OperationEntry Entry(bool writes) {
    using Op = backend::Operation<Request>;
    return {Op::name, &Run<Request, Handler>, Op::signIn, writes};
}

using namespace backend;  // the request records
using Ops = ClientOperations;

// A handler that changes the store must be listed with kWrites: the kReads rows are run in a
// TxMode::Read transaction and without the player's row locked. Logins count as writes because
// they issue a ticket and may create an account.
constexpr bool kWrites = true;
constexpr bool kReads = false;

// An operation exists for callers once it has a row here; a handler without one is answered with
// OperationNotFound.
constexpr std::array kOperations{
    Entry<LoginWithCustomIdRequest, &Ops::LoginWithCustomId>(kWrites),
    Entry<LoginWithAndroidDeviceIdRequest, &Ops::LoginWithAndroidDeviceId>(kWrites),
    Entry<LinkCustomIdRequest, &Ops::LinkCustomId>(kWrites),
    Entry<LinkGameCenterAccountRequest, &Ops::LinkGameCenterAccount>(kWrites),
    Entry<DisplayNameRequest, &Ops::UpdateUserTitleDisplayName>(kWrites),
    Entry<TitleDataRequest, &Ops::GetTitleData>(kReads),
    Entry<UserDataRequest, &Ops::GetUserReadOnlyData>(kReads),
    Entry<CatalogRequest, &Ops::GetCatalogItems>(kReads),
    Entry<InventoryRequest, &Ops::GetUserInventory>(kReads),
    Entry<PurchaseRequest, &Ops::PurchaseItem>(kWrites),
    Entry<RedeemCouponRequest, &Ops::RedeemCoupon>(kWrites),
    Entry<LeaderboardRequest, &Ops::GetLeaderboard>(kReads),
    Entry<LeaderboardAroundPlayerRequest, &Ops::GetLeaderboardAroundPlayer>(kReads),
    Entry<CloudScriptRequest, &CloudFunctions::Execute>(kWrites),
    Entry<ContentUrlRequest, &Ops::GetContentDownloadUrl>(kReads),
};

// A linear scan over a short table. The returned pointer refers to a static array, so it stays
// valid for the life of the program; null means the name is unknown.
const OperationEntry* FindOperation(std::string_view name) {
    for (const auto& op : kOperations)
        if (op.name == name) return &op;
    return nullptr;
}

CoreResponse Fail(ErrorKind kind, std::string message) {
    return BackendCore::ErrorResponse(BackendError::Make(kind, std::move(message)));
}

/// Deepest nesting of arrays and objects, outside strings; stops counting past the limit.
bool NestsWithin(std::string_view text, int limit) {
    // Works on the raw text, so a deeply nested body is refused before a JSON tree is built for
    // it. Brackets inside strings do not count: {"a":"[[["} has depth 1.
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // A backslash consumes the character after it, so an escaped quote does not end the
            // string, and in a pair of backslashes the second one does not escape what follows.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The limit itself is allowed. With 32, the 32nd open bracket passes and the 33rd
            // returns false at once, without reading the rest.
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            // Stray closing brackets can take the depth below zero; such text is not JSON, and the
            // parse that follows in HandleText refuses it.
            --depth;
        }
    }
    return true;
}

}  // namespace

bool BackendCore::IsSignIn(std::string_view operation) {
    // An unknown name answers false, the same as a known operation that needs a ticket;
    // IsKnownOperation tells the two apart.
    const auto* op = FindOperation(operation);
    return op && op->signIn;
}

bool BackendCore::IsKnownOperation(std::string_view operation) {
    return FindOperation(operation) != nullptr;
}

CoreResponse BackendCore::ErrorResponse(const BackendError& error) {
    return {error.httpStatus, backend::ErrorEnvelope(error), error.retryAfterSeconds};
}

std::variant<std::unique_ptr<BackendCore>, std::string> BackendCore::Open(
    std::unique_ptr<Store> store, CoreConfig config, server::ServerLog& log) {
    // Must come first, since seeding, the settings read and the resets below all use the tables.
    if (auto error = Schema::Migrate(*store)) return "store: " + error->message;

    const UnixMillis now = config.clock();
    // A folder that cannot be loaded is remembered rather than returned as an error, because a
    // store that was seeded earlier can open without it.
    std::optional<ContentSeed> seed;
    std::string seedProblem;
    if (!config.contentDir.empty()) {
        auto loaded = ContentSeed::Load(config.contentDir);
        if (auto* s = std::get_if<ContentSeed>(&loaded))
            seed = std::move(*s);
        else
            seedProblem = std::get<std::string>(loaded);
    } else {
        seedProblem = "no content folder";
    }
    bool seeded = false;
    // A null seed is passed when none was loaded. If the store turns out to need one, the
    // remembered folder problem is added in brackets, so the message names the cause as well as
    // the effect.
    if (auto error = ContentSeed::ApplyOnFirstStart(*store, seed ? &*seed : nullptr, now, &seeded))
        return seedProblem.empty() ? *error : *error + " (" + seedProblem + ")";
    if (seeded) log.Info("BackendCore.Open: seeded the store from {}", config.contentDir.string());
    // Warns only when a folder was configured but could not be loaded; running without a folder on
    // a seeded store is not logged.
    if (!seeded && !seedProblem.empty() && !config.contentDir.empty())
        log.Warning("BackendCore.Open: content folder: {}", seedProblem);

    auto tx = store->Begin(TxMode::Read);
    auto rulesText = Settings::Get(*tx, "reward_rules");
    // Checked before the text is parsed, so a failed query is reported as a store error and not as
    // bad reward rules.
    if (!tx->ok()) return "store: " + tx->error()->message;
    // Ends the read before the store is moved into the core and before ApplyDueResets opens a
    // write transaction on it.
    tx.reset();
    json rulesDoc = json::parse(rulesText.value_or(""), nullptr, false);
    auto rules = RewardRules::Parse(rulesDoc);
    if (auto* error = std::get_if<std::string>(&rules)) return "stored reward rules: " + *error;

    // Has to run before the next statement, which moves config away together with its contentDir.
    ContentFiles content = ContentFiles::Load(config.contentDir);
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<BackendCore> core(new BackendCore(std::move(store), std::move(config),
                                                      std::move(std::get<RewardRules>(rules)),
                                                      std::move(content), log));
    core->ApplyDueResets(now);
    return core;
}

// The generator is seeded from config_, not from the config parameter, which has been moved from
// by then. This relies on config_ being declared before random_ in the class, as members are
// initialised in declaration order.
BackendCore::BackendCore(std::unique_ptr<Store> store, CoreConfig config, RewardRules rules,
                         ContentFiles content, server::ServerLog& log)
    : store_(std::move(store)),
      config_(std::move(config)),
      rules_(std::move(rules)),
      content_(std::move(content)),
      log_(log),
      random_(config_.randomSeed ? *config_.randomSeed : RandomSeed()) {}

// Handlers are given this string without a lock, so it has to be set before requests are served.
void BackendCore::SetPublicUrl(std::string url) {
    config_.publicUrl = std::move(url);
}

uint64_t BackendCore::NextRandom() {
    // The engine changes its state on every draw and is not thread-safe, while handlers may draw
    // from several threads at once.
    std::lock_guard lock(randomMutex_);
    return random_();
}

// The resets and the lookup of the next due time share one write transaction. The cached time
// moves only after the commit, so after a failure the old value stays and the next request tries
// again.
void BackendCore::ApplyDueResets(UnixMillis now) {
    auto tx = store_->Begin(TxMode::Write);
    const int reset = Leaderboards::ApplyDueResets(*tx, now);
    const auto next = Leaderboards::NextDueReset(*tx);
    if (!tx->Commit()) {
        log_.Error("BackendCore.ApplyDueResets: {}", tx->error()->message);
        return;
    }
    if (reset > 0) log_.Info("BackendCore.ApplyDueResets: reset {} statistic(s)", reset);
    // With no reset scheduled the time becomes the largest value, so the check in Handle stays
    // false.
    nextReset_ = next.value_or(std::numeric_limits<UnixMillis>::max());
}

CoreResponse BackendCore::HandleText(std::string_view operation, std::string_view body,
                                     std::string_view ticket, const CallAdmission& admit) {
    if (!NestsWithin(body, 32))
        return Fail(ErrorKind::InvalidParams, "the request body nests too deeply");
    json parsed = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return Fail(ErrorKind::InvalidParams, "the request body is not valid JSON");
    return Handle(operation, parsed, ticket, admit);
}

CoreResponse BackendCore::Handle(std::string_view operation, const json& body,
                                 std::string_view ticket, const CallAdmission& admit) {
    const OperationEntry* op = FindOperation(operation);
    if (!op) return Fail(ErrorKind::OperationNotFound, "no operation " + std::string(operation));
    if (!body.is_object())
        return Fail(ErrorKind::InvalidParams, "the request body must be an object");

    const UnixMillis now = config_.clock();
    // Runs in a transaction of its own before the request's one opens, so the operation works with
    // the statistics as they stand after the reset. On most calls this costs one atomic load.
    if (now >= nextReset_.load()) ApplyDueResets(now);

    // Every write that moves a player's value runs with the player's row locked (FOR UPDATE
    // under READ COMMITTED on PostgreSQL; SQLite's writers take turns): two requests of one
    // player, on one server or on two, apply one after the other.
    std::string playerId;
    // Filled by whichever path locks the row and handed to the handler through the context. It
    // stays empty for reads and sign-ins.
    std::optional<PlayerRow> locked;
    std::unique_ptr<StoreTransaction> tx;
    if (!op->signIn) {
        // Where writers take turns, a write's ticket is checked in a read transaction of its
        // own, so requests with bad tickets never wait for (or hold) the write turn. Where they
        // run side by side, the write checks the ticket and locks the player in one statement.
        const bool apart = op->writes && store_->WritersTakeTurns();
        std::optional<std::string> player;
        {
            // A read operation checks its ticket in the read transaction it will go on using. A
            // write uses a write transaction here only if writers run side by side; otherwise it
            // gets a read now and a separate write later.
            auto check = store_->Begin(op->writes && !apart ? TxMode::Write : TxMode::Read);
            if (op->writes && !apart) {
                locked = Accounts::LockForTicket(*check, std::string(ticket), now);
                if (locked) player = locked->id;
            } else {
                player = Accounts::PlayerForTicket(*check, std::string(ticket), now);
            }
            // Tested before the player is, since a failed query also yields no player and would
            // otherwise be answered as an invalid ticket.
            if (!check->ok()) {
                log_.Error("BackendCore.Handle: {}: {}", operation, check->error()->message);
                return Fail(ErrorKind::InternalServerError, "the store is unavailable");
            }
            if (apart)
                check->Commit();  // it only read: ended, not rolled back
            else
                tx = std::move(check);
        }
        if (!player)
            return Fail(ErrorKind::NotAuthenticated,
                        "X-Authorization must carry a valid session ticket");
        // Asked only once the ticket has named a player, so a limit can be kept per player, and
        // before the handler does any work. A returned 7 refuses the call with a retry time of 7
        // seconds.
        if (admit) {
            if (auto wait = admit(*player)) {
                auto error =
                    BackendError::Make(ErrorKind::TooManyRequests, "too many calls; retry later");
                error.retryAfterSeconds = *wait;
                return ErrorResponse(error);
            }
        }
        playerId = std::move(*player);
    }
    // Still null for sign-ins and for writes whose ticket was checked apart; otherwise the
    // transaction that checked the ticket carries on.
    if (!tx) tx = store_->Begin(op->writes ? TxMode::Write : TxMode::Read);
    // Covers the case where the ticket was checked apart: the row must be locked in the
    // transaction that will change it. Sign-ins have no player id yet and lock the account
    // themselves.
    if (op->writes && !playerId.empty() && !locked) locked = Accounts::LockAndLoad(*tx, playerId);

    OperationContext context{*tx,
                             playerId,
                             body,
                             now,
                             rules_,
                             config_.titleId,
                             config_.publicUrl,
                             content_,
                             [this] { return NextRandom(); },
                             log_,
                             locked};
    // A write handler can answer with success and still clear reply.commit, in which case its
    // changes are left uncommitted.
    OperationReply reply;
    try {
        reply = op->run(context);
    } catch (const std::exception& e) {
        // A bug must cost one answer, never the server.
        log_.Error("BackendCore.Handle: {} threw: {}", operation, e.what());
        return Fail(ErrorKind::InternalServerError, "internal error; nothing was changed");
    }
    // Comes before reply.error because a handler that saw a failed query may have drawn a wrong
    // conclusion from it, such as a missing item. The store failure is the answer that counts.
    if (!tx->ok()) {
        log_.Error("BackendCore.Handle: {}: {}", operation, tx->error()->message);
        return Fail(ErrorKind::InternalServerError, "the store failed; nothing was changed");
    }
    // Returning here leaves the transaction uncommitted, so a handler may refuse after it has
    // already written. PurchaseItem depends on this when it has taken the price and the grant then
    // fails.
    if (reply.error) return ErrorResponse(*reply.error);
    // A read ends with a commit too: nothing is changed, and the database does not count every
    // read as a rolled-back transaction.
    if (!op->writes) {
        tx->Commit();
    } else if (reply.commit && !tx->Commit()) {
        log_.Error("BackendCore.Handle: {} commit: {}", operation, tx->error()->message);
        return Fail(ErrorKind::InternalServerError, "the store failed; nothing was changed");
    }
    log_.Debug("BackendCore.Handle: {} ok{}{}", operation, playerId.empty() ? "" : " for ",
               playerId);
    // Built only after the commit has succeeded, so a client is never told of a change that was
    // not kept.
    return {200, backend::SuccessEnvelope(std::move(reply.data)), std::nullopt};
}

}  // namespace quillet::backendd
