/*
 * Polls the connections accepted on one port from its own thread and shuts down those over their
 * address's share, those too slow with a request and, while closing, those not being answered. It
 * is handed no sockets: each pass finds them among the process's open descriptors. Workers report
 * through Busy and Answered by peer address and port, and the map under the mutex joins both
 * views. Look decides under the lock and acts after releasing it.
 */
#include "server/backend/ConnectionWatch.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace quillet::backendd {

namespace {

// Address and port are the peer's and identify the connection; the fd is only where it was seen,
// since its number can be reused.
struct Found {
    int fd;
    std::string address;
    int port;
};

int PortOf(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    // No port equals -1, so sockets of other families never match.
    return -1;
}

std::string AddressOf(const sockaddr_storage& a) {
    // Zeroed, so another address family gives an empty string.
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
    else if (a.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
    return text;
}

/// The peer of an fd when it is a connection accepted on the port.
bool Accepted(int fd, int port, Found& out) {
    sockaddr_storage local{}, peer{};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
    if (PortOf(local) != port) return false;
    length = sizeof peer;
    // Fails for the listening socket, which has the same local port but no peer.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    out = {fd, AddressOf(peer), PortOf(peer)};
    return true;
}

std::vector<Found> AcceptedSockets(int port) {
    std::vector<Found> found;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return found;
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const int fd = std::atoi(entry->d_name);
        // The directory being read shows up in its own listing.
        if (fd == own) continue;
        // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
        char link[64] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(path.c_str(), link, sizeof link - 1) <= 0 ||
            std::strncmp(link, "socket:", 7) != 0)
            continue;
        Found f;
        if (Accepted(fd, port, f)) found.push_back(std::move(f));
    }
    closedir(dir);
    return found;
}

/// Shuts the connection down if the fd still is that peer's (it may have been closed and its
/// number given to another since it was found).
bool ShutDown(int fd, int port, const std::string& address, int peerPort) {
    Found now;
    if (!Accepted(fd, port, now) || now.address != address || now.port != peerPort) return false;
    // Ends traffic both ways but leaves the fd open, so closing it stays with its owner.
    return shutdown(fd, SHUT_RDWR) == 0;
}

}  // namespace

// Run may start before this constructor returns, so the members it uses must be declared ahead of
// thread_.
ConnectionWatch::ConnectionWatch(ConnectionLimits limits, server::ServerLog& log)
    : limits_(limits), log_(log), thread_([this] { Run(); }) {}

ConnectionWatch::~ConnectionWatch() {
    {
        // Set under the lock, so Run cannot miss it between testing the flag and starting to wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ConnectionWatch::Busy(const std::string& address, int port) {
    std::lock_guard lock(mutex_);
    // Creates the entry if the worker gets here before Look has seen the socket.
    auto& c = connections_[{address, port}];
    c.busy = true;
}

void ConnectionWatch::Answered(const std::string& address, int port) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find({address, port});
    if (it == connections_.end()) return;
    it->second.busy = false;
    // The deadline counts from the last answer, so a kept-open connection gets the full time for
    // its next request.
    it->second.since = std::chrono::steady_clock::now();
}

void ConnectionWatch::Closing() {
    closing_ = true;
    wake_.notify_all();
}

void ConnectionWatch::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Look takes the same mutex itself, so it must be free during the call.
        lock.unlock();
        Look();
        lock.lock();
        wake_.wait_for(lock, closing_ ? std::chrono::milliseconds(20) : limits_.period,
                       [this] { return stopping_; });
    }
}

void ConnectionWatch::Look() {
    // Read before taking the lock, so workers are not held up by the system calls.
    const auto found = AcceptedSockets(limits_.port);
    const auto now = std::chrono::steady_clock::now();
    // A null reason marks a shutdown for closing, which is not logged.
    std::vector<std::pair<Found, const char*>> toShut;
    {
        std::lock_guard lock(mutex_);
        for (auto& [peer, c] : connections_) c.seen = false;
        std::map<std::string, int> perAddress;
        std::vector<const Found*> fresh;
        for (const auto& f : found) {
            auto [it, isNew] = connections_.try_emplace({f.address, f.port});
            Connection& c = it->second;
            if (isNew || c.fd != f.fd) {
                if (!c.busy) c.since = now;  // Busy may have come first, from the worker
                // A known peer on another fd is a new connection and is checked against the share
                // again.
                if (c.fd != f.fd) fresh.push_back(&f);
                c.fd = f.fd;
            }
            c.seen = true;
            ++perAddress[f.address];
        }
        // New connections past their address's share are refused; those already there stay.
        for (const Found* f : fresh) {
            // With a share of 10, 8 connections there and 4 new ones, the count is 12: the first
            // two new ones are refused, bringing it to 10, and the other two stay. A share of zero
            // or less sets no limit.
            if (limits_.perAddress <= 0 || perAddress[f->address] <= limits_.perAddress ||
                limits_.unlimited.count(f->address))
                continue;
            --perAddress[f->address];
            connections_[{f->address, f->port}].refused = true;
            toShut.push_back({*f, "its address holds too many connections"});
            ++refusedForAddress_;
        }
        for (const auto& f : found) {
            const Connection& c = connections_[{f.address, f.port}];
            // A busy connection may finish its answer even while closing, and a refused one is
            // already on the list.
            if (c.busy || c.refused) continue;
            if (closing_) {
                toShut.push_back({f, nullptr});
            } else if (limits_.requestDeadline.count() > 0 &&
                       now - c.since > limits_.requestDeadline) {
                toShut.push_back({f, "no whole request in time"});
                ++timedOut_;
            }
        }
        // Gone connections are forgotten; a request answered before its connection was ever
        // seen is kept only while it is being answered.
        for (auto it = connections_.begin(); it != connections_.end();) {
            const Connection& c = it->second;
            const bool keep = c.seen || (c.busy && c.fd == -1);
            it = keep ? std::next(it) : connections_.erase(it);
        }
    }
    for (const auto& [f, reason] : toShut) {
        if (ShutDown(f.fd, limits_.port, f.address, f.port) && reason)
            log_.Debug("ConnectionWatch: closed {}:{}: {}", f.address, f.port, reason);
    }
}

}  // namespace quillet::backendd
