#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <pqxx/pqxx>

#include "server/common/ServerLog.h"
#include "server/room/RoomDirectory.h"

namespace quillet::roomd {

/// Where a server stands in its fleet.
struct FleetSettings {
    std::string url;      // postgresql://...
    std::string address;  // host:port clients are sent to
    std::string region;
    int32_t protocol = 0;      // only servers of one protocol send clients to each other
    int32_t capacity = 0;      // users this server takes
    double expirySeconds = 6;  // a server silent this long has left the fleet
};

/// The fleet's directory in PostgreSQL: servers, their rooms and the seats held in them. A
/// worker thread owns the database connection; the server's thread only queues work and
/// collects answers. Seats are held by conditional updates (the room row is locked by the
/// update, so two servers can never hold more seats than a room has places) and expire by the
/// database's clock.
class PostgresRoomDirectory final : public RoomDirectory {
public:
    /// Connects, creates the tables when missing and registers this server; nothing, with
    /// `error` set, when the database cannot be used.
    static std::unique_ptr<PostgresRoomDirectory> Open(FleetSettings settings,
                                                       server::ServerLog& log, std::string& error);
    ~PostgresRoomDirectory() override;
    PostgresRoomDirectory(const PostgresRoomDirectory&) = delete;
    PostgresRoomDirectory& operator=(const PostgresRoomDirectory&) = delete;

    void Publish(uint64_t serial, const DirectoryRoom& room) override;
    void Unpublish(uint64_t serial) override;
    void ReportOnline(const std::map<std::string, int32_t>& onlineByApp) override;
    void JoinRandom(uint64_t ticket, DirectoryMatch match) override;
    void FindRoom(uint64_t ticket, const std::string& appId, const std::string& gameVersion,
                  const std::string& name) override;
    void PlaceRoom(uint64_t ticket, const std::string& appId, const std::string& gameVersion,
                   const std::string& name, const std::string& seat) override;
    void ReleaseSeat(const std::string& seat, SeatEnd end) override;
    DirectoryNews TakeNews() override;
    DirectoryStats Stats() override;

    /// Seconds a seat is held for a client on its way.
    static constexpr int kSeatSeconds = 10;

private:
    using Clock = std::chrono::steady_clock;
    struct MatchJob {
        uint64_t ticket;
        DirectoryMatch match;
        Clock::time_point queued;
    };
    struct FindJob {
        uint64_t ticket;
        std::string appId, gameVersion, name;
        Clock::time_point queued;
    };
    struct PlaceJob {
        uint64_t ticket;
        std::string appId, gameVersion, name, seat;
        Clock::time_point queued;
    };
    struct ReleaseJob {
        std::string seat;
        SeatEnd end;
    };
    using Job = std::variant<MatchJob, FindJob, PlaceJob, ReleaseJob>;

    PostgresRoomDirectory(FleetSettings settings, server::ServerLog& log);

    void Run();
    /// (Re)connects and registers; on a new registration every room is published again.
    bool Connect(std::string& error);
    void Register(pqxx::work& work);
    void WritePublished(pqxx::work& work, uint64_t serial,
                        const std::optional<DirectoryRoom>& room);
    void Heartbeat();
    DirectoryAnswer Answer(const Job& job);
    DirectoryAnswer Match(pqxx::work& work, const MatchJob& job);
    DirectoryAnswer Find(pqxx::work& work, const FindJob& job);
    DirectoryAnswer Place(pqxx::work& work, const PlaceJob& job);
    /// Holds a seat in a room by one conditional update; the seat's code, or empty when the
    /// room has no place left (or is closed).
    std::string HoldSeat(pqxx::work& work, const std::string& roomId, const std::string& server);
    std::string NewCode();
    /// Hands the answer to a request over to the server's thread, and counts it.
    void Deliver(const Job& job, DirectoryAnswer answer, bool failed = false);
    /// Answers a request (not a seat's release) with a refusal: the database did not answer.
    void Refuse(const Job& job, const std::string& why);
    void CountSeats(uint64_t DirectoryStats::*counter, uint64_t n = 1);
    void Enqueue(Job job);

    FleetSettings settings_;
    server::ServerLog& log_;
    std::string serverId_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::deque<Job> jobs_;
    std::map<uint64_t, std::optional<DirectoryRoom>> dirty_;  // none: unpublished
    std::optional<std::map<std::string, int32_t>> online_;

    std::mutex newsMutex_;
    DirectoryNews news_;

    std::mutex statsMutex_;
    DirectoryStats stats_;

    // The worker's own.
    std::unique_ptr<pqxx::connection> db_;
    std::map<uint64_t, DirectoryRoom> published_;
    std::map<std::string, int32_t> onlineHere_;
    std::random_device codeSource_;
    std::thread thread_;
};

}  // namespace quillet::roomd
