#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

struct _ENetAddress;

namespace quillet::roomd {

/// The socket layer under one ENet host, in batches: while a Scope is open on this thread, what
/// ENet reads from the host's socket comes from batches read with one recvmmsg, and what it sends
/// is held and leaves with one sendmmsg at SendHeld(). A datagram of acknowledgements only is
/// packed into the datagram that goes to the same peer in the same batch, when both fit one
/// MTU, instead of leaving on its own; the acknowledgements go before every other command, as
/// ENet lays a datagram out.
///
/// ENet reaches the socket through enet_socket_send and enet_socket_receive, which libenet calls
/// through its procedure linkage table: the server defines both (EnetSocketBatch.cpp), and they
/// hand every other socket, and this one outside a scope, to libenet's own.
class EnetSocketBatch {
public:
    EnetSocketBatch(int socket, size_t maxMergedBytes);
    ~EnetSocketBatch();
    EnetSocketBatch(const EnetSocketBatch&) = delete;
    EnetSocketBatch& operator=(const EnetSocketBatch&) = delete;

    /// Routes ENet's reads and sends of the batch's socket through it for its lifetime.
    class Scope {
    public:
        explicit Scope(EnetSocketBatch& batch);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        EnetSocketBatch* previous_;
    };

    /// Sends everything held; what the socket refuses (its buffer is full) is dropped as a lone
    /// send would be, and ENet resends what was reliable.
    void SendHeld();
    /// Datagrams read from the socket that ENet has not taken yet.
    bool HasUnread() const { return next_ < received_; }
    /// How long the oldest datagram read from the socket since the last call had waited there
    /// when it was read (the kernel stamps arrivals when the socket has SO_TIMESTAMPNS on).
    /// Nothing when nothing stamped was read: datagrams ENet takes from a batch read earlier
    /// were told of then.
    std::optional<double> TakeReadWaited();
    /// Seconds since the kernel stamped the arrival of the datagram `header` was read into;
    /// nothing when it carries no stamp.
    static std::optional<double> Waited(msghdr& header);

    struct Counts {
        uint64_t datagramsReceived = 0;
        uint64_t receiveCalls = 0;
        uint64_t datagramsSent = 0;  // after packing
        uint64_t sendCalls = 0;
        uint64_t packed = 0;  // datagrams of acknowledgements that went inside another
    };
    const Counts& counts() const { return counts_; }

    /// ENet's calls, with its return conventions: bytes, 0 when nothing was read or sent, -1 on
    /// an error. Null when no scope routes `socket` here.
    static EnetSocketBatch* Routing(int socket);
    int Receive(_ENetAddress* address, void* data, size_t capacity);
    int Hold(const _ENetAddress& address, const struct iovec* parts, size_t count);

    static constexpr size_t kBatch = 64;
    static constexpr size_t kSlotBytes = 4096;  // ENet's largest datagram
    // Held datagrams that go out at once without waiting for SendHeld(): enough for a system
    // call to carry many, few enough to hold little memory (sendmmsg takes up to 1024).
    static constexpr size_t kMaxHeld = 256;

private:
    struct Held {
        sockaddr_in to{};
        size_t length = 0;
    };
    bool Refill();
    uint8_t* HeldBytes(size_t i) { return outBytes_.data() + i * maxMergedBytes_; }
    bool TryPack(Held& held, uint8_t* heldBytes, const uint8_t* data, size_t length) const;

    int socket_;
    size_t maxMergedBytes_;
    // Reading.
    std::vector<std::array<uint8_t, kSlotBytes>> in_;
    std::vector<mmsghdr> inHeaders_;
    std::vector<iovec> inParts_;
    std::vector<sockaddr_in> inFrom_;
    std::vector<std::array<uint8_t, CMSG_SPACE(sizeof(timespec))>> inControl_;
    std::optional<double> readWaited_;
    size_t received_ = 0;
    size_t next_ = 0;
    // Held sends, in order (each in a slot of maxMergedBytes_), and the latest held for each
    // address.
    std::vector<Held> out_;
    std::vector<uint8_t> outBytes_;
    size_t held_ = 0;
    std::unordered_map<uint64_t, size_t> latestTo_;
    std::vector<mmsghdr> outHeaders_;
    std::vector<iovec> outParts_;
    Counts counts_;
};

}  // namespace quillet::roomd
