/*
 * Shares rooms between servers through PostgreSQL tables of servers, rooms and seats. Calls from
 * the server queue work under mutex_ and return; the thread in Run takes it in batches, writes
 * changed rooms, answers requests and sends heartbeats, and it alone uses db_ while it runs.
 * Results wait in news_ until TakeNews collects them. A seat is a code that counts in its room's
 * held number until it is used, given back or expires, which reserves a place for a client on its
 * way to another server. newsMutex_ guards the news, statsMutex_ the counters.
 */
#include "server/fleet/PostgresRoomDirectory.h"

#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "server/fleet/FilterSql.h"

namespace quillet::roomd {

namespace {

using room::ErrorCode;

// A failed heartbeat is tried again after this, or after a beat when that is sooner.
constexpr std::chrono::milliseconds kRetry{500};

// A server is live while its heartbeat is younger than its own expiry.
constexpr const char* kLive =
    "s.heartbeat > now() - s.expiry_seconds * interval '1 second' AND s.region = $1 AND "
    "s.protocol = $2";

// Run on each new connection, so each statement must leave existing tables and rows as they are.
// The order matters: rooms refer to servers, and seats to rooms. The cascades carry a deletion
// down, so removing a server's row also removes its rooms and the seats in them.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS fleet_servers ("
    " id text PRIMARY KEY, address text NOT NULL, region text NOT NULL,"
    " protocol integer NOT NULL, capacity integer NOT NULL,"
    " expiry_seconds double precision NOT NULL, online jsonb NOT NULL DEFAULT '{}',"
    " heartbeat timestamptz NOT NULL)",
    // A room row without a serial is a name claimed for a room its server is about to create.
    "CREATE TABLE IF NOT EXISTS fleet_rooms ("
    " id bigserial PRIMARY KEY, app_id text NOT NULL, game_version text NOT NULL,"
    " name text NOT NULL,"
    " server_id text NOT NULL REFERENCES fleet_servers(id) ON DELETE CASCADE,"
    " serial bigint, lobby text NOT NULL DEFAULT '', lobby_kind integer NOT NULL DEFAULT 0,"
    " lobby_props jsonb NOT NULL DEFAULT '{}', members integer NOT NULL DEFAULT 0,"
    " held integer NOT NULL DEFAULT 0, max_players integer NOT NULL DEFAULT 0,"
    " open boolean NOT NULL DEFAULT true, created_at timestamptz NOT NULL,"
    " claimed_until timestamptz, UNIQUE (app_id, game_version, name))",
    // Rooms hidden from join-random; a directory made before the flag gets it, visible.
    "ALTER TABLE fleet_rooms ADD COLUMN IF NOT EXISTS visible boolean NOT NULL DEFAULT true",
    "CREATE INDEX IF NOT EXISTS fleet_rooms_by_lobby"
    " ON fleet_rooms (app_id, game_version, lobby, lobby_kind)",
    "CREATE INDEX IF NOT EXISTS fleet_rooms_by_server ON fleet_rooms (server_id, serial)",
    "CREATE TABLE IF NOT EXISTS fleet_seats ("
    " code text PRIMARY KEY,"
    " room_id bigint NOT NULL REFERENCES fleet_rooms(id) ON DELETE CASCADE,"
    " server_id text NOT NULL, expires_at timestamptz NOT NULL)",
};

// Sends the values as text, the first one being $1, which is why the statements cast those meant
// as numbers, booleans or JSON. The pointers borrow from params, so the strings must stay alive
// and unchanged during the call.
pqxx::result Exec(pqxx::work& work, const std::string& sql,
                  const std::vector<std::string>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p.c_str());
    return work.exec_params(sql, pqxx::prepare::make_dynamic_params(values));
}

// Starts from an explicit object so that an empty list gives {} and not null. A repeated key keeps
// its last value.
std::string LobbyJson(const LobbyEntries& entries) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : entries) object[key] = value;
    return object.dump();
}

DirectoryAnswer Refusal(uint64_t ticket, ErrorCode code, std::string message) {
    DirectoryAnswer answer;
    answer.ticket = ticket;
    answer.kind = DirectoryAnswer::Kind::Refused;
    answer.code = code;
    answer.message = std::move(message);
    return answer;
}

}  // namespace

PostgresRoomDirectory::PostgresRoomDirectory(FleetSettings settings, server::ServerLog& log)
    : settings_(std::move(settings)), log_(log) {
    // Each object gets a new id, so a restarted server joins as a new one. Rows left by a run that
    // ended without cleaning up are removed later by the sweep in Heartbeat.
    serverId_ = NewCode();
}

// Connects on the caller's thread, so an unusable database is reported at once through error and a
// null result. The worker starts only after that, when db_ can be handed over to it.
std::unique_ptr<PostgresRoomDirectory> PostgresRoomDirectory::Open(FleetSettings settings,
                                                                   server::ServerLog& log,
                                                                   std::string& error) {
    std::unique_ptr<PostgresRoomDirectory> directory(
        new PostgresRoomDirectory(std::move(settings), log));
    if (!directory->Connect(error)) return nullptr;
    PostgresRoomDirectory* self = directory.get();
    directory->thread_ = std::thread([self] { self->Run(); });
    return directory;
}

PostgresRoomDirectory::~PostgresRoomDirectory() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock: otherwise the worker could check its condition just before the
        // change and then sleep through the notification.
        stopping_ = true;
    }
    wake_.notify_all();
    // From here on db_ belongs to this thread alone, so it can be used without a lock. Run returns
    // before taking another batch, so jobs still queued are dropped.
    if (thread_.joinable()) thread_.join();
    // Leaving the fleet takes this server's rooms and seats with it.
    try {
        if (db_ && db_->is_open()) {
            pqxx::work work(*db_);
            Exec(work, "DELETE FROM fleet_servers WHERE id = $1", {serverId_});
            work.commit();
        }
    } catch (const std::exception& e) {
        log_.Warning("PostgresRoomDirectory: could not leave the fleet: {}", e.what());
    }
}

// Pads each of four values to eight hex digits, for example 1a to 0000001a, which gives 32
// characters when each value fits 32 bits. Server ids and seat codes both come from here, and both
// are primary keys.
std::string PostgresRoomDirectory::NewCode() {
    std::string code;
    for (int i = 0; i < 4; ++i) code += fmt::format("{:08x}", codeSource_());
    return code;
}

// Opens a connection and brings the database up to this server's state in one transaction: the
// tables, its own row, then the rooms in published_. Register has to come before the rooms, whose
// server_id refers to that row. On failure db_ is null again, which is what makes Run try once
// more on a later pass.
bool PostgresRoomDirectory::Connect(std::string& error) {
    try {
        db_ = std::make_unique<pqxx::connection>(settings_.url);
        pqxx::work work(*db_);
        // Servers starting together would race to create the tables: one at a time.
        work.exec("SELECT pg_advisory_xact_lock(7361020502)");
        for (const char* statement : kSchema) work.exec(statement);
        Register(work);
        for (const auto& [serial, room] : published_) WritePublished(work, serial, room);
        work.commit();
        return true;
    } catch (const std::exception& e) {
        db_.reset();
        // The URL may hold a password: only the database's own words are told.
        error = std::string("the room directory cannot be used: ") + e.what();
        return false;
    }
}

// Adds this server's row or, if it is still there after a reconnection, renews only its heartbeat
// and online counts. The other columns keep what the first insert wrote.
void PostgresRoomDirectory::Register(pqxx::work& work) {
    Exec(work,
         "INSERT INTO fleet_servers (id, address, region, protocol, capacity, expiry_seconds,"
         " online, heartbeat) VALUES ($1, $2, $3, $4::integer, $5::integer,"
         " $6::double precision, $7::jsonb, now())"
         " ON CONFLICT (id) DO UPDATE SET heartbeat = now(), online = EXCLUDED.online",
         {serverId_, settings_.address, settings_.region, std::to_string(settings_.protocol),
          std::to_string(settings_.capacity), fmt::format("{}", settings_.expirySeconds),
          nlohmann::json(onlineHere_).dump()});
}

// Writes a room's latest state, or deletes its row when room is empty; the caller commits. On a
// conflict, held and created_at stay untouched, so granted seats still count and the room keeps
// its age. A claimed row gains its serial and loses claimed_until, which keeps it out of the
// heartbeat's sweep of claims. New rows use clock_timestamp() because now() stands still within a
// transaction and would give all rooms of a batch the same age.
void PostgresRoomDirectory::WritePublished(pqxx::work& work, uint64_t serial,
                                           const std::optional<DirectoryRoom>& room) {
    if (!room) {
        Exec(work, "DELETE FROM fleet_rooms WHERE server_id = $1 AND serial = $2::bigint",
             {serverId_, std::to_string(serial)});
        return;
    }
    // A name claimed by another server is never taken over.
    Exec(
        work,
        "INSERT INTO fleet_rooms (app_id, game_version, name, server_id, serial, lobby,"
        " lobby_kind, lobby_props, members, max_players, open, visible, created_at)"
        " VALUES ($1, $2, $3, $4, $5::bigint, $6, $7::integer, $8::jsonb, $9::integer,"
        " $10::integer, $11::boolean, $12::boolean, clock_timestamp())"
        " ON CONFLICT (app_id, game_version, name) DO UPDATE SET serial = EXCLUDED.serial,"
        " lobby = EXCLUDED.lobby, lobby_kind = EXCLUDED.lobby_kind,"
        " lobby_props = EXCLUDED.lobby_props, members = EXCLUDED.members,"
        " max_players = EXCLUDED.max_players, open = EXCLUDED.open,"
        " visible = EXCLUDED.visible, claimed_until = NULL"
        " WHERE fleet_rooms.server_id = EXCLUDED.server_id",
        {room->appId, room->gameVersion, room->name, serverId_, std::to_string(serial), room->lobby,
         std::to_string(static_cast<int32_t>(room->lobbyKind)), LobbyJson(room->lobbyInts),
         std::to_string(room->members), std::to_string(room->maxPlayers),
         room->open ? "true" : "false", room->visible ? "true" : "false"});
}

// ---- the server's thread ----------------------------------------------------------------------

void PostgresRoomDirectory::Enqueue(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

// Keeps only the newest state per serial: three changes made before the worker wakes become one
// write. The room is copied, so the caller can go on changing its own.
void PostgresRoomDirectory::Publish(uint64_t serial, const DirectoryRoom& room) {
    {
        std::lock_guard lock(mutex_);
        dirty_[serial] = room;
    }
    wake_.notify_one();
}

void PostgresRoomDirectory::Unpublish(uint64_t serial) {
    {
        std::lock_guard lock(mutex_);
        // The empty value stays in the map as an order to delete. Erasing the entry instead would
        // leave the row in the database.
        dirty_[serial] = std::nullopt;
    }
    wake_.notify_one();
}

// Does not wake the worker: the counts go out with the next heartbeat, and a newer report replaces
// one that has not been taken yet.
void PostgresRoomDirectory::ReportOnline(const std::map<std::string, int32_t>& onlineByApp) {
    std::lock_guard lock(mutex_);
    online_ = onlineByApp;
}

void PostgresRoomDirectory::JoinRandom(uint64_t ticket, DirectoryMatch match) {
    // The queueing time travels with the job, so that Deliver measures the wait in the queue as
    // well as the work in the database.
    Enqueue(MatchJob{ticket, std::move(match), Clock::now()});
}

void PostgresRoomDirectory::FindRoom(uint64_t ticket, const std::string& appId,
                                     const std::string& gameVersion, const std::string& name) {
    Enqueue(FindJob{ticket, appId, gameVersion, name, Clock::now()});
}

void PostgresRoomDirectory::PlaceRoom(uint64_t ticket, const std::string& appId,
                                      const std::string& gameVersion, const std::string& name,
                                      const std::string& seat) {
    Enqueue(PlaceJob{ticket, appId, gameVersion, name, seat, Clock::now()});
}

void PostgresRoomDirectory::ReleaseSeat(const std::string& seat, SeatEnd end) {
    // Without a seat code there is nothing to free, so no job is queued. A release carries no
    // ticket, and the caller hears nothing back.
    if (!seat.empty()) Enqueue(ReleaseJob{seat, end});
}

// Hands over what has gathered since the last call. The reset is explicit because a moved-from
// object may still hold something, and answers must not be handed out twice.
DirectoryNews PostgresRoomDirectory::TakeNews() {
    std::lock_guard lock(newsMutex_);
    DirectoryNews news = std::move(news_);
    news_ = {};
    return news;
}

DirectoryStats PostgresRoomDirectory::Stats() {
    std::lock_guard lock(statsMutex_);
    return stats_;
}

// Takes a pointer to the member to raise, so that one locked function serves the seat counters and
// heartbeatFailures alike.
void PostgresRoomDirectory::CountSeats(uint64_t DirectoryStats::*counter, uint64_t n) {
    std::lock_guard lock(statsMutex_);
    stats_.*counter += n;
}

// Answers a request that failed, with the error code that suits its kind. A ReleaseJob matches no
// branch: nobody waits for it, and a seat that was not released is freed when it expires.
void PostgresRoomDirectory::Refuse(const Job& job, const std::string& why) {
    if (const auto* m = std::get_if<MatchJob>(&job))
        Deliver(job, Refusal(m->ticket, ErrorCode::NoMatchFound, why), true);
    else if (const auto* f = std::get_if<FindJob>(&job))
        Deliver(job, Refusal(f->ticket, ErrorCode::GameDoesNotExist, why), true);
    else if (const auto* p = std::get_if<PlaceJob>(&job))
        Deliver(job, Refusal(p->ticket, ErrorCode::InvalidRequest, why), true);
}

// Records the outcome and the seconds since queueing, then adds the answer to the news. The failed
// flag tells a database failure from a refusal the directory decided on, since both arrive with
// the kind Refused. The two locks are taken one after the other, never together, so they cannot
// deadlock with each other.
void PostgresRoomDirectory::Deliver(const Job& job, DirectoryAnswer answer, bool failed) {
    using Request = DirectoryStats::Request;
    using Outcome = DirectoryStats::Outcome;
    std::optional<Request> request;
    Clock::time_point queued;
    if (const auto* m = std::get_if<MatchJob>(&job)) {
        request = Request::JoinRandom;
        queued = m->queued;
    } else if (const auto* f = std::get_if<FindJob>(&job)) {
        request = Request::FindRoom;
        queued = f->queued;
    } else if (const auto* p = std::get_if<PlaceJob>(&job)) {
        request = Request::PlaceRoom;
        queued = p->queued;
    }
    if (request) {
        const Outcome outcome = failed                                       ? Outcome::Failed
                                : answer.kind == DirectoryAnswer::Kind::Here ? Outcome::Here
                                : answer.kind == DirectoryAnswer::Kind::Elsewhere
                                    ? Outcome::Elsewhere
                                    : Outcome::Refused;
        std::lock_guard lock(statsMutex_);
        stats_.Count(*request, outcome,
                     std::chrono::duration<double>(Clock::now() - queued).count());
    }
    std::lock_guard lock(newsMutex_);
    news_.answers.push_back(std::move(answer));
}

// ---- the worker -------------------------------------------------------------------------------

void PostgresRoomDirectory::Run() {
    // A third of the expiry leaves room for a late beat: with an expiry of 30 seconds the server
    // beats every 10, and one missed beat does not make it look dead to the others.
    const auto beat = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(settings_.expirySeconds / 3));
    // The first beat is due at once, so the online counts of the other servers are fetched without
    // waiting a whole interval.
    auto nextBeat = Clock::now();
    for (;;) {
        std::deque<Job> jobs;
        std::map<uint64_t, std::optional<DirectoryRoom>> dirty;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, nextBeat,
                             [&] { return stopping_ || !jobs_.empty() || !dirty_.empty(); });
            if (stopping_) return;
            // Only the swap happens under the lock, so callers that queue work do not wait for the
            // database.
            jobs.swap(jobs_);
            dirty.swap(dirty_);
            if (online_) {
                // onlineHere_ is the worker's own copy, which Register and Heartbeat read without
                // the lock. It keeps the last counts when nothing new was reported.
                onlineHere_ = std::move(*online_);
                online_.reset();
            }
        }
        // published_ is the full picture of this server's rooms, from which a reconnection or a
        // rejoin writes them all. It is updated before any database work, so it stays right when
        // that work fails.
        for (auto& [serial, room] : dirty) {
            if (room)
                published_[serial] = *room;
            else
                published_.erase(serial);
        }
        if (!db_) {
            std::string error;
            if (!Connect(error)) {
                log_.Warning("PostgresRoomDirectory: {}", error);
                // Unconnected, the heartbeats due go unwritten.
                if (Clock::now() >= nextBeat) {
                    CountSeats(&DirectoryStats::heartbeatFailures);
                    nextBeat = Clock::now() + beat;
                }
                for (const Job& job : jobs) Refuse(job, "the room directory is unreachable");
                // Without this pause, steady requests would drive one connection attempt after
                // another. The lock is not held here, so work can still be queued, but the
                // destructor's join may have to wait for it to end.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                continue;  // a reconnection publishes every room again
            }
            // Connect has just written published_, which already includes these changes.
            dirty.clear();
        }
        try {
            // What changed goes first, so that the requests see this server as it is.
            if (!dirty.empty()) {
                try {
                    pqxx::work work(*db_);
                    for (const auto& [serial, room] : dirty) WritePublished(work, serial, room);
                    work.commit();
                } catch (const pqxx::broken_connection&) {
                    // The rethrow skips the job loop below, so the requests of this batch are
                    // refused here.
                    for (const Job& job : jobs) Refuse(job, "the room directory is unreachable");
                    throw;
                } catch (const std::exception& e) {
                    // The rooms are written again with the next change or reconnection.
                    log_.Error("PostgresRoomDirectory: publishing failed: {}", e.what());
                }
            }
            for (const Job& job : jobs) {
                // A request the database fails is refused, never left unanswered: its peer
                // could not ask again.
                try {
                    DirectoryAnswer answer = Answer(job);
                    // Ticket 0 means there is nothing to deliver, which is how a release ends
                    // quietly. A request therefore needs another ticket to hear back.
                    if (answer.ticket != 0) Deliver(job, std::move(answer));
                } catch (const pqxx::broken_connection&) {
                    Refuse(job, "the room directory is unreachable");
                    throw;
                } catch (const std::exception& e) {
                    log_.Error("PostgresRoomDirectory: a request failed: {}", e.what());
                    Refuse(job, "the room directory could not answer");
                }
            }
            // Checked on each pass with a connection, not only when the wait times out, so that
            // steady traffic cannot starve the heartbeat.
            if (Clock::now() >= nextBeat) {
                try {
                    Heartbeat();
                } catch (const std::exception&) {
                    // Tried again shortly, not on every pass.
                    CountSeats(&DirectoryStats::heartbeatFailures);
                    // With a beat of 10 seconds the next try comes after 500 ms; with a beat of
                    // 200 ms it comes after 200.
                    nextBeat = Clock::now() + std::min<Clock::duration>(beat, kRetry);
                    throw;
                }
                nextBeat = Clock::now() + beat;
            }
        } catch (const pqxx::broken_connection& e) {
            log_.Warning("PostgresRoomDirectory: the connection broke: {}", e.what());
            // The null pointer makes the next pass reconnect. Errors of other kinds, caught below,
            // keep the connection.
            db_.reset();
        } catch (const std::exception& e) {
            log_.Error("PostgresRoomDirectory: {}", e.what());
        }
    }
}

// Renews this server's row, clears what has expired and reads the other servers' online counts in
// one transaction, so a failure undoes all of it. Expired seats are counted per room before held
// is lowered, because an UPDATE changes a row only once however many seats match it: three expired
// seats take held from 5 to 2 in one step.
void PostgresRoomDirectory::Heartbeat() {
    pqxx::work work(*db_);
    const pqxx::result beat =
        Exec(work, "UPDATE fleet_servers SET heartbeat = now(), online = $2::jsonb WHERE id = $1",
             {serverId_, nlohmann::json(onlineHere_).dump()});
    if (beat.affected_rows() == 0) {
        // Silent too long (a stalled machine): the others forgot this server. It joins again
        // with every room it holds.
        log_.Warning(
            "PostgresRoomDirectory: this server had dropped out of the fleet; it joins "
            "again");
        Register(work);
        for (const auto& [serial, room] : published_) WritePublished(work, serial, room);
    }
    // Seats in this server's rooms whose time ran out give their places back (a server gone
    // takes the seats in its rooms with it).
    const pqxx::result expired = Exec(
        work,
        "WITH gone AS (DELETE FROM fleet_seats WHERE expires_at <= now() AND server_id = $1"
        " RETURNING room_id), freed AS (UPDATE fleet_rooms r SET held = GREATEST(r.held - g.n, 0)"
        " FROM (SELECT room_id, count(*) AS n FROM gone GROUP BY room_id) g"
        " WHERE r.id = g.room_id) SELECT count(*) FROM gone",
        {serverId_});
    // A claim whose room was never published ends here, whichever server it names, and its room
    // name becomes free again.
    work.exec("DELETE FROM fleet_rooms WHERE serial IS NULL AND claimed_until <= now()");
    // Servers long gone leave their rows behind: the first live one to notice removes them.
    work.exec(
        "DELETE FROM fleet_servers WHERE heartbeat < now() - 4 * expiry_seconds * interval '1 "
        "second'");
    // Adds up the counts per app over the other live servers: 3 on one and 4 on another give 7.
    // Unlike kLive, this compares neither region nor protocol.
    std::map<std::string, int32_t> elsewhere;
    for (const auto& row :
         Exec(work,
              "SELECT o.key, sum(o.value::integer) FROM fleet_servers s,"
              " jsonb_each_text(s.online) o WHERE s.id <> $1"
              " AND s.heartbeat > now() - s.expiry_seconds * interval '1 second' GROUP BY o.key",
              {serverId_})) {
        elsewhere[row[0].as<std::string>()] = row[1].as<int32_t>();
    }
    work.commit();
    // Counted after the commit, so that a sweep that was rolled back is not counted again when it
    // is repeated.
    CountSeats(&DirectoryStats::seatsExpired, expired[0][0].as<uint64_t>());
    // The map is replaced as a whole, so an app that no other live server reports any longer drops
    // out of it.
    std::lock_guard lock(newsMutex_);
    news_.onlineElsewhere = std::move(elsewhere);
}

// Gives each job a transaction of its own, so a statement that fails undoes only that job's
// changes.
DirectoryAnswer PostgresRoomDirectory::Answer(const Job& job) {
    if (const auto* release = std::get_if<ReleaseJob>(&job)) {
        pqxx::work work(*db_);
        // One statement deletes the seat and lowers held, so the two stay in step. A code released
        // twice lowers held once, since the second time there is no seat to delete.
        const pqxx::result freed =
            Exec(work,
                 "WITH s AS (DELETE FROM fleet_seats WHERE code = $1 RETURNING room_id)"
                 " UPDATE fleet_rooms r SET held = GREATEST(r.held - 1, 0) FROM s"
                 " WHERE r.id = s.room_id RETURNING r.id",
                 {release->seat});
        work.commit();
        // A seat already gone (its time ran out) is not counted.
        if (!freed.empty()) {
            CountSeats(release->end == SeatEnd::Used ? &DirectoryStats::seatsConsumed
                                                     : &DirectoryStats::seatsGivenBack);
        }
        return {};
    }
    pqxx::work work(*db_);
    DirectoryAnswer answer;
    if (const auto* match = std::get_if<MatchJob>(&job))
        answer = Match(work, *match);
    else if (const auto* find = std::get_if<FindJob>(&job))
        answer = Find(work, *find);
    else
        answer = Place(work, std::get<PlaceJob>(job));
    // Refusals are committed too: Place may have used up a seat before it found the name taken,
    // and that has to last.
    work.commit();
    return answer;
}

// Returns a new seat code, or an empty string when the room is closed, full or gone. With
// max_players 4, members 2 and held 1, the sum 3 leaves a place and held becomes 2; the next call
// finds 4 and gets none. The count and the seat row are written in the caller's transaction, so
// neither is kept without the other.
std::string PostgresRoomDirectory::HoldSeat(pqxx::work& work, const std::string& roomId,
                                            const std::string& server) {
    // The update locks the room's row and checks its places under the lock: of two servers
    // holding the last place at once, one finds it taken.
    const pqxx::result held = Exec(work,
                                   "UPDATE fleet_rooms SET held = held + 1 WHERE id = $1::bigint"
                                   " AND open AND members + held < max_players RETURNING id",
                                   {roomId});
    if (held.empty()) return {};
    std::string code = NewCode();
    Exec(work,
         fmt::format("INSERT INTO fleet_seats (code, room_id, server_id, expires_at)"
                     " VALUES ($1, $2::bigint, $3, now() + interval '{} seconds')",
                     kSeatSeconds),
         {code, roomId, server});
    CountSeats(&DirectoryStats::seatsGranted);
    return code;
}

DirectoryAnswer PostgresRoomDirectory::Match(pqxx::work& work, const MatchJob& job) {
    const DirectoryMatch& m = job.match;
    // Region and protocol must come first, because kLive names them $1 and $2. The filter's values
    // follow these seven and are numbered from $8, so Condition has to be called after they are in
    // place.
    std::vector<std::string> params = {settings_.region,
                                       std::to_string(settings_.protocol),
                                       m.appId,
                                       m.gameVersion,
                                       m.lobby,
                                       std::to_string(static_cast<int32_t>(m.lobbyKind)),
                                       std::to_string(m.expectedMaxPlayers)};
    const std::string condition = FilterSql::Condition(m.filter, "r.lobby_props", params);
    // Fill order: the fullest room with a place (seats held count as taken), the oldest among
    // equals. A few candidates, in case another server takes the last place of the first.
    const std::string sql = fmt::format(
        "SELECT r.id, r.name, r.server_id, s.address FROM fleet_rooms r"
        " JOIN fleet_servers s ON s.id = r.server_id"
        " WHERE {} AND r.serial IS NOT NULL AND r.app_id = $3 AND r.game_version = $4"
        " AND r.lobby = $5 AND r.lobby_kind = $6::integer AND r.open AND r.visible"
        " AND r.members + r.held < r.max_players"
        " AND ($7::integer = 0 OR r.max_players = $7::integer) AND {}"
        " ORDER BY r.members + r.held DESC, r.created_at, r.id LIMIT 8",
        kLive, condition);
    // A room with 3 of 4 places taken comes before one with 1 of 4. Names merely claimed have no
    // serial and are left out by the query.
    for (const auto& row : Exec(work, sql, params)) {
        DirectoryAnswer answer;
        answer.ticket = job.ticket;
        answer.roomName = row[1].as<std::string>();
        const std::string server = row[2].as<std::string>();
        // No seat is held for a room on this server: the answer carries only its name.
        if (server == serverId_) {
            answer.kind = DirectoryAnswer::Kind::Here;
            return answer;
        }
        answer.seat = HoldSeat(work, row[0].as<std::string>(), server);
        // The room filled up or closed after the query read it, so the next of the eight
        // candidates is tried.
        if (answer.seat.empty()) continue;
        answer.kind = DirectoryAnswer::Kind::Elsewhere;
        answer.address = row[3].as<std::string>();
        return answer;
    }
    return Refusal(job.ticket, ErrorCode::NoMatchFound, "no open room matches");
}

DirectoryAnswer PostgresRoomDirectory::Find(pqxx::work& work, const FindJob& job) {
    // At most one row comes back, since app, version and name are unique together. A claim without
    // a serial is not a room yet and counts as not found.
    const pqxx::result rows =
        Exec(work,
             fmt::format("SELECT r.id, r.server_id, s.address, r.open FROM fleet_rooms r"
                         " JOIN fleet_servers s ON s.id = r.server_id"
                         " WHERE {} AND r.serial IS NOT NULL AND r.app_id = $3"
                         " AND r.game_version = $4 AND r.name = $5",
                         kLive),
             {settings_.region, std::to_string(settings_.protocol), job.appId, job.gameVersion,
              job.name});
    if (rows.empty() || rows[0][1].as<std::string>() == serverId_) {
        // This server's own rooms were looked up before asking.
        return Refusal(job.ticket, ErrorCode::GameDoesNotExist,
                       fmt::format("no room named \"{}\"", job.name));
    }
    // Checked before HoldSeat, whose empty result does not tell a closed room from a full one.
    if (!rows[0][3].as<bool>()) return Refusal(job.ticket, ErrorCode::GameClosed, "GameClosed");
    DirectoryAnswer answer;
    answer.ticket = job.ticket;
    answer.seat = HoldSeat(work, rows[0][0].as<std::string>(), rows[0][1].as<std::string>());
    if (answer.seat.empty()) return Refusal(job.ticket, ErrorCode::GameFull, "GameFull");
    answer.kind = DirectoryAnswer::Kind::Elsewhere;
    answer.roomName = job.name;
    answer.address = rows[0][2].as<std::string>();
    return answer;
}

DirectoryAnswer PostgresRoomDirectory::Place(pqxx::work& work, const PlaceJob& job) {
    // Yields the row's id when the name was free or was already claimed for the same server. It
    // yields no row when the name belongs to another server or its room is already published, and
    // the callers take that as a refusal.
    const auto claim = [&](const std::string& server, int held) {
        // A new claim, or this server's own claim made for the client that has now arrived.
        return Exec(work,
                    fmt::format("INSERT INTO fleet_rooms (app_id, game_version, name, server_id,"
                                " held, created_at, claimed_until) VALUES ($1, $2, $3, $4,"
                                " $5::integer, clock_timestamp(), now() + interval '{} seconds')"
                                " ON CONFLICT (app_id, game_version, name) DO UPDATE"
                                " SET claimed_until = EXCLUDED.claimed_until"
                                " WHERE fleet_rooms.server_id = EXCLUDED.server_id"
                                " AND fleet_rooms.serial IS NULL RETURNING id",
                                kSeatSeconds),
                    {job.appId, job.gameVersion, job.name, server, std::to_string(held)});
    };
    const auto taken = [&] {
        return Refusal(job.ticket, ErrorCode::GameIdAlreadyExists,
                       fmt::format("a room named \"{}\" exists", job.name));
    };
    DirectoryAnswer answer;
    answer.ticket = job.ticket;
    answer.roomName = job.name;
    if (!job.seat.empty()) {
        // The client was sent here to create the room: its seat is used up now.
        const pqxx::result used =
            Exec(work,
                 "WITH s AS (DELETE FROM fleet_seats WHERE code = $1 AND server_id = $2"
                 " RETURNING room_id) UPDATE fleet_rooms r SET held = GREATEST(r.held - 1, 0)"
                 " FROM s WHERE r.id = s.room_id RETURNING r.id",
                 {job.seat, serverId_});
        if (!used.empty()) CountSeats(&DirectoryStats::seatsConsumed);
        // Usually this renews the claim made by the server that sent the client. If that claim has
        // run out and been swept away, it makes a new one, provided the name is still free.
        if (claim(serverId_, 0).empty()) return taken();
        answer.kind = DirectoryAnswer::Kind::Here;
        return answer;
    }
    // The least loaded live server of the region, by the places its rooms hold for their size;
    // this one among equals.
    const pqxx::result least =
        Exec(work,
             fmt::format("SELECT s.id, s.address FROM fleet_servers s"
                         " LEFT JOIN fleet_rooms r ON r.server_id = s.id WHERE {}"
                         " GROUP BY s.id, s.address, s.capacity"
                         " ORDER BY coalesce(sum(r.members + r.held), 0)::double precision"
                         " / greatest(s.capacity, 1), (s.id = $3) DESC, s.id LIMIT 1",
                         kLive),
             {settings_.region, std::to_string(settings_.protocol), serverId_});
    // Load is places over capacity: 60 of 200 gives 0.3 and wins against 50 of 100 at 0.5, while a
    // server without rooms counts as 0. No row means that no server looks live, not even this one,
    // which then takes the room itself. Past the check below, least is therefore known to have a
    // row.
    const std::string target = least.empty() ? serverId_ : least[0][0].as<std::string>();
    if (target == serverId_) {
        if (claim(serverId_, 0).empty()) return taken();
        answer.kind = DirectoryAnswer::Kind::Here;
        return answer;
    }
    // A new row starts with held at 1 for the seat issued below. HoldSeat could not be used here:
    // a claimed row has max_players 0 by default, so its test for a free place fails.
    const pqxx::result claimed = claim(target, 1);
    if (claimed.empty()) return taken();
    answer.seat = NewCode();
    // Filed under the target's id, because Place on that server uses up only seats that carry its
    // own.
    Exec(work,
         fmt::format("INSERT INTO fleet_seats (code, room_id, server_id, expires_at)"
                     " VALUES ($1, $2::bigint, $3, now() + interval '{} seconds')",
                     kSeatSeconds),
         {answer.seat, claimed[0][0].as<std::string>(), target});
    CountSeats(&DirectoryStats::seatsGranted);
    answer.kind = DirectoryAnswer::Kind::Elsewhere;
    answer.address = least[0][1].as<std::string>();
    return answer;
}

}  // namespace quillet::roomd
