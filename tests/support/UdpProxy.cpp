/*
 * Relays UDP datagrams between clients and a server on the loopback interface, delaying and
 * dropping them by each client's link profile. Every client address gets its own upstream socket,
 * so the server sees separate peers and a reply can be traced to its client. A single thread polls
 * the sockets, queues what arrives with a due time and sends what has become due. The mutex guards
 * the state this thread shares with the callers.
 */
#include "support/UdpProxy.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillet::test {

namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Port 0 lets the system choose a free port. The socket does not block, which lets Receive drain
// it until nothing is left.
int BoundSocket(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const sockaddr_in a = Loopback(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

UdpProxy::UdpProxy(uint16_t serverPort, LinkProfile defaultProfile, uint64_t seed)
    : serverPort_(serverPort), defaultProfile_(defaultProfile), random_(seed) {
    listen_ = BoundSocket(0);
    if (listen_ < 0) return;
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // Asks which port the system chose, so that clients can be pointed at it.
    getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    thread_ = std::thread([this] { Run(); });
}

UdpProxy::~UdpProxy() {
    stop_ = true;
    // The thread must have ended before the sockets it polls are closed.
    if (thread_.joinable()) thread_.join();
    for (const Client& c : clients_) close(c.upstream);
    if (listen_ >= 0) close(listen_);
}

double UdpProxy::Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Clients are numbered in the order of their first datagram, so a profile or a cut can be set
// before the client has appeared.
void UdpProxy::SetClientProfile(size_t client, LinkProfile profile) {
    std::lock_guard lock(mutex_);
    profiles_[client] = profile;
}

void UdpProxy::SetCut(size_t client, bool cut) {
    std::lock_guard lock(mutex_);
    cut_[client] = cut;
}

size_t UdpProxy::clients() const {
    std::lock_guard lock(mutex_);
    return clients_.size();
}

UdpProxy::Counts UdpProxy::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

// Call this and ClientFor with mutex_ held; they do not lock it themselves.
LinkProfile UdpProxy::ProfileOf(size_t client) const {
    auto it = profiles_.find(client);
    return it == profiles_.end() ? defaultProfile_ : it->second;
}

size_t UdpProxy::ClientFor(const sockaddr_in& from) {
    for (size_t i = 0; i < clients_.size(); ++i) {
        if (clients_[i].address.sin_addr.s_addr == from.sin_addr.s_addr &&
            clients_[i].address.sin_port == from.sin_port)
            return i;
    }
    Client c;
    c.address = from;
    c.upstream = BoundSocket(0);
    // The entry is added even when its socket could not be opened, which keeps the numbering
    // intact; Receive skips such a client's datagrams.
    clients_.push_back(c);
    return clients_.size() - 1;
}

void UdpProxy::Receive(int fd, bool fromClient, size_t client) {
    uint8_t buffer[65536];
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) return;
        std::lock_guard lock(mutex_);
        if (fromClient) client = ClientFor(from);
        if (clients_[client].upstream < 0) continue;
        const LinkProfile profile = ProfileOf(client);
        const LinkImpairment& link = fromClient ? profile.toServer : profile.toClient;
        const bool cut = cut_.count(client) != 0 && cut_[client];
        // Counted before the loss is decided, so the numbers in the lose list refer to the
        // datagrams as sent, dropped ones included.
        const uint64_t ordinal =
            fromClient ? ++clients_[client].sentToServer : ++clients_[client].sentToClient;
        const bool chosen =
            std::find(link.lose.begin(), link.lose.end(), ordinal) != link.lose.end();
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        if (cut || chosen || unit(random_) < link.loss) {
            ++counts_.dropped;
            continue;
        }
        // Jitter spreads the delay evenly to both sides: 0.05 with a jitter of 0.02 gives 0.03 to
        // 0.07 seconds. A negative result counts as zero, and later datagrams may overtake earlier
        // ones.
        const double late = link.delaySeconds + link.jitterSeconds * (2 * unit(random_) - 1);
        inFlight_.push(Datagram{Now() + std::max(0.0, late), nextOrder_++, client, fromClient,
                                std::vector<uint8_t>(buffer, buffer + n)});
    }
}

void UdpProxy::Deliver(double now) {
    std::lock_guard lock(mutex_);
    const sockaddr_in server = Loopback(serverPort_);
    while (!inFlight_.empty() && inFlight_.top().due <= now) {
        const Datagram& d = inFlight_.top();
        const Client& c = clients_[d.client];
        if (cut_.count(d.client) != 0 && cut_[d.client]) {
            ++counts_.dropped;  // what was on the way when the link was cut
        } else if (d.toServer) {
            sendto(c.upstream, d.bytes.data(), d.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&server), sizeof server);
            ++counts_.forwarded;
        } else {
            // Replies leave through the listening socket, so the client sees them come from the
            // address it sent to.
            sendto(listen_, d.bytes.data(), d.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&c.address), sizeof c.address);
            ++counts_.forwarded;
        }
        // Popped last, because d refers to the element inside the queue.
        inFlight_.pop();
    }
}

void UdpProxy::Run() {
    std::vector<pollfd> fds;
    std::vector<size_t> owners;
    while (!stop_) {
        fds.clear();
        owners.clear();
        // At most 10 ms pass before stop_ is read again and new upstream sockets join the poll.
        double wait = 0.01;
        {
            std::lock_guard lock(mutex_);
            // The listening socket is always entry 0, which the loop below uses to tell client
            // traffic from replies. Both vectors must stay in step.
            fds.push_back({listen_, POLLIN, 0});
            owners.push_back(0);
            for (size_t i = 0; i < clients_.size(); ++i) {
                if (clients_[i].upstream < 0) continue;
                fds.push_back({clients_[i].upstream, POLLIN, 0});
                owners.push_back(i);
            }
            if (!inFlight_.empty()) wait = std::clamp(inFlight_.top().due - Now(), 0.0, wait);
        }
        // Polling happens without the lock, so callers are not held up. The wait is rounded up:
        // 3.2 ms becomes 4, where rounding down would wake before the datagram is due.
        poll(fds.data(), fds.size(), static_cast<int>(std::ceil(wait * 1000)));
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents & POLLIN) Receive(fds[i].fd, i == 0, owners[i]);
        }
        Deliver(Now());
    }
}

}  // namespace quillet::test
