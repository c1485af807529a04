/*
 * Stands in for libenet's enet_socket_send and enet_socket_receive so that one socket's traffic
 * moves in batches. Inside a Scope, a receive takes the next datagram of the last recvmmsg, and a
 * send is copied into a slot that waits for SendHeld(). Both entry points find the batch through a
 * thread-local pointer, so a scope affects only the thread that opened it. Calls no batch takes go
 * on to libenet. Nothing here locks, so a batch must not be used by two threads at once.
 */
#include "server/room/EnetSocketBatch.h"

#include <dlfcn.h>
#include <enet/enet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace quillet::roomd {

namespace {

// The batch of the innermost scope open on this thread, null outside scopes.
thread_local EnetSocketBatch* tRouting = nullptr;

using SendFunction = int (*)(ENetSocket, const ENetAddress*, const ENetBuffer*, size_t);
using ReceiveFunction = int (*)(ENetSocket, ENetAddress*, ENetBuffer*, size_t);

// libenet's own definitions, which ours stand in front of.
SendFunction LibenetSend() {
    // RTLD_NEXT skips the definitions at the end of this file, which would otherwise call
    // themselves. The lookup runs once, and a null result is kept too, so callers test for it.
    static const auto function =
        reinterpret_cast<SendFunction>(dlsym(RTLD_NEXT, "enet_socket_send"));
    return function;
}
ReceiveFunction LibenetReceive() {
    static const auto function =
        reinterpret_cast<ReceiveFunction>(dlsym(RTLD_NEXT, "enet_socket_receive"));
    return function;
}

// Network byte order: the bytes 0x12 0x34 give 0x1234.
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

size_t HeaderBytes(uint16_t head) {
    return head & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME ? 4 : 2;
}

// A datagram without a sent time whose commands are all acknowledgements.
bool AcknowledgementsOnly(const uint8_t* data, size_t length) {
    // Without a sent time the header is exactly two bytes, which TryPack() counts on when it skips
    // two bytes of such a datagram.
    if (Read16(data) & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) return false;
    constexpr size_t kAck = sizeof(ENetProtocolAcknowledge);
    size_t at = 2;
    if (at == length) return false;
    for (; at < length; at += kAck) {
        // An acknowledgement takes 8 bytes, so a length of 18 (2 + 2 * 8) can pass, while 17 fails
        // on its cut second command.
        if (at + kAck > length ||
            (data[at] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_ACKNOWLEDGE)
            return false;
    }
    return true;
}

// Several peers may share one address (behind one NAT): the header's peer id and session tell
// them apart.
uint64_t KeyOf(const sockaddr_in& to, const uint8_t* datagram, size_t length) {
    // The flag bits are masked off, so datagrams to one peer get the same key with or without a
    // sent time: 0x8005 and 0x0005 both give 5.
    const uint64_t peer = length >= 2 ? Read16(datagram) & ~ENET_PROTOCOL_HEADER_FLAG_MASK : 0;
    return static_cast<uint64_t>(to.sin_addr.s_addr) << 32 |
           static_cast<uint64_t>(to.sin_port) << 16 | peer;
}

}  // namespace

EnetSocketBatch::EnetSocketBatch(int socket, size_t maxMergedBytes)
    : socket_(socket),
      maxMergedBytes_(std::clamp<size_t>(maxMergedBytes, 2, kSlotBytes)),
      in_(kBatch),
      inHeaders_(kBatch),
      inParts_(kBatch),
      inFrom_(kBatch),
      inControl_(kBatch) {
    // These pointers are set once and stay valid because the receive vectors are never resized.
    // Refill() renews only the fields that the kernel overwrites.
    for (size_t i = 0; i < kBatch; ++i) {
        inParts_[i] = {in_[i].data(), in_[i].size()};
        inHeaders_[i].msg_hdr.msg_iov = &inParts_[i];
        inHeaders_[i].msg_hdr.msg_iovlen = 1;
    }
}

EnetSocketBatch::~EnetSocketBatch() {
    SendHeld();
}

// Scopes may nest: each one puts back the batch it found, so they must close in the reverse order
// of opening.
EnetSocketBatch::Scope::Scope(EnetSocketBatch& batch) : previous_(tRouting) {
    tRouting = &batch;
}

EnetSocketBatch::Scope::~Scope() {
    tRouting = previous_;
}

EnetSocketBatch* EnetSocketBatch::Routing(int socket) {
    return tRouting && tRouting->socket_ == socket ? tRouting : nullptr;
}

// True with received_ at 0 means that nothing was waiting; false is a real socket error. Receive()
// turns these into 0 and -1.
bool EnetSocketBatch::Refill() {
    received_ = next_ = 0;
    // recvmmsg writes the actual lengths and flags back into the headers. Left as they were, a
    // shortened control length could leave no room for the next arrival stamp.
    for (size_t i = 0; i < kBatch; ++i) {
        msghdr& h = inHeaders_[i].msg_hdr;
        h.msg_name = &inFrom_[i];
        h.msg_namelen = sizeof inFrom_[i];
        h.msg_control = inControl_[i].data();
        h.msg_controllen = inControl_[i].size();
        h.msg_flags = 0;
    }
    const int got = recvmmsg(socket_, inHeaders_.data(), kBatch, MSG_DONTWAIT, nullptr);
    ++counts_.receiveCalls;
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    received_ = static_cast<size_t>(got);
    counts_.datagramsReceived += received_;
    if (received_ > 0) {  // the oldest of the batch tells how long it waited
        if (const auto waited = Waited(inHeaders_[0].msg_hdr))
            readWaited_ = std::max(readWaited_.value_or(0.0), *waited);
    }
    return true;
}

std::optional<double> EnetSocketBatch::Waited(msghdr& header) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec arrived{};
        // Copied out because control data need not be aligned for a timespec.
        std::memcpy(&arrived, CMSG_DATA(c), sizeof arrived);
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // From 10.9 s to 12.1 s this is 2 + (0.1 - 0.9) = 1.2. The kernel stamps with the realtime
        // clock, which can be set back, so a negative wait becomes 0.
        const double waited = static_cast<double>(now.tv_sec - arrived.tv_sec) +
                              static_cast<double>(now.tv_nsec - arrived.tv_nsec) * 1e-9;
        return std::max(0.0, waited);
    }
    return std::nullopt;
}

std::optional<double> EnetSocketBatch::TakeReadWaited() {
    return std::exchange(readWaited_, std::nullopt);
}

int EnetSocketBatch::Receive(ENetAddress* address, void* data, size_t capacity) {
    for (;;) {
        if (next_ == received_) {
            if (!Refill()) return -1;
            if (received_ == 0) return 0;
        }
        const size_t i = next_++;
        const mmsghdr& h = inHeaders_[i];
        // A datagram longer than ENet's largest is dropped, as ENet drops it.
        if ((h.msg_hdr.msg_flags & MSG_TRUNC) || h.msg_len > capacity) continue;
        std::memcpy(data, in_[i].data(), h.msg_len);
        if (address) {
            // ENet keeps the host in network byte order but the port in host order, so only the
            // port is converted.
            address->host = inFrom_[i].sin_addr.s_addr;
            address->port = ntohs(inFrom_[i].sin_port);
        }
        return static_cast<int>(h.msg_len);
    }
}

// Merges `data` into the held datagram when either of them holds only acknowledgements. On false
// the held bytes and length are unchanged, and the caller keeps both datagrams.
bool EnetSocketBatch::TryPack(Held& held, uint8_t* out, const uint8_t* data, size_t length) const {
    // One two-byte header disappears in the merge: 18 held bytes and 100 new ones make 116.
    if (held.length < 2 || length < 2 || held.length + length - 2 > maxMergedBytes_) return false;
    const uint16_t heldHead = Read16(out);
    const uint16_t head = Read16(data);
    constexpr uint16_t kFlags = ENET_PROTOCOL_HEADER_FLAG_MASK;
    // Same peer id and session, nothing compressed.
    if ((heldHead & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) ||
        (head & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) || (heldHead & ~kFlags) != (head & ~kFlags))
        return false;
    if (AcknowledgementsOnly(out, held.length)) {
        // The later datagram's header (its sent time), then the held acknowledgements, then its
        // own commands (its own acknowledgements first).
        const size_t headerBytes = HeaderBytes(head);
        // The ranges overlap, hence memmove. With 10 held bytes (one acknowledgement) and 50 new
        // ones with a sent time, the result is a 4-byte header, 8 bytes of acknowledgement and 46
        // of commands: 58.
        std::memmove(out + headerBytes, out + 2, held.length - 2);
        std::memcpy(out, data, headerBytes);
        std::memcpy(out + headerBytes + held.length - 2, data + headerBytes, length - headerBytes);
        held.length += length - 2;
        return true;
    }
    if (AcknowledgementsOnly(data, length)) {
        // Right after the held datagram's header, before its commands, where ENet puts them: a
        // peer stops reading a datagram at the first command it refuses (a delivery that comes
        // while it disconnects, say), and acknowledgements behind it would be lost.
        const size_t headerBytes = HeaderBytes(heldHead);
        std::memmove(out + headerBytes + length - 2, out + headerBytes, held.length - headerBytes);
        std::memcpy(out + headerBytes, data + 2, length - 2);
        held.length += length - 2;
        return true;
    }
    return false;
}

int EnetSocketBatch::Hold(const ENetAddress& address, const iovec* parts, size_t count) {
    size_t length = 0;
    for (size_t i = 0; i < count; ++i) length += parts[i].iov_len;
    // The caller takes -1 as a sign to send this datagram through libenet instead.
    if (length > maxMergedBytes_) return -1;
    // Slots are reused from batch to batch, so memory grows only when more datagrams are held than
    // ever before. The resize can move the bytes, so HeldBytes() must be called after it.
    if (held_ == out_.size()) {
        out_.emplace_back();
        outBytes_.resize(out_.size() * maxMergedBytes_);
    }
    Held& slot = out_[held_];
    uint8_t* bytes = HeldBytes(held_);
    slot.to = {};
    slot.to.sin_family = AF_INET;
    slot.to.sin_addr.s_addr = address.host;
    slot.to.sin_port = htons(address.port);
    slot.length = 0;
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(bytes + slot.length, parts[i].iov_base, parts[i].iov_len);
        slot.length += parts[i].iov_len;
    }
    // The datagram already lies in slot held_. If it is packed into the peer's latest one, held_
    // stays put and the next call overwrites the slot; otherwise the slot is kept and becomes the
    // latest. Trying only the latest keeps a datagram from being merged ahead of one held after it
    // for the same peer.
    auto [latest, fresh] = latestTo_.try_emplace(KeyOf(slot.to, bytes, slot.length), held_);
    if (!fresh && TryPack(out_[latest->second], HeldBytes(latest->second), bytes, slot.length)) {
        ++counts_.packed;
    } else {
        latest->second = held_++;
    }
    if (held_ >= kMaxHeld) SendHeld();
    return static_cast<int>(length);
}

void EnetSocketBatch::SendHeld() {
    // The map holds slot indices, which mean nothing once the slots are handed out again.
    latestTo_.clear();
    if (held_ == 0) return;
    outHeaders_.resize(held_);
    outParts_.resize(held_);
    for (size_t i = 0; i < held_; ++i) {
        // The pointers are set only now, since Hold() may have moved both vectors while they grew.
        outParts_[i] = {HeldBytes(i), out_[i].length};
        msghdr& h = outHeaders_[i].msg_hdr;
        h = {};
        h.msg_name = &out_[i].to;
        h.msg_namelen = sizeof out_[i].to;
        h.msg_iov = &outParts_[i];
        h.msg_iovlen = 1;
    }
    size_t at = 0;
    // sendmmsg may take only part of the batch: if it sends 4 of 10, the next call starts at the
    // fifth.
    while (at < held_) {
        const int sent = sendmmsg(socket_, outHeaders_.data() + at,
                                  static_cast<unsigned>(held_ - at), MSG_NOSIGNAL);
        ++counts_.sendCalls;
        if (sent > 0) {
            at += static_cast<size_t>(sent);
            counts_.datagramsSent += static_cast<uint64_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            ++at;  // refused (a full buffer, say): dropped, as ENet drops a refused send
        }
    }
    held_ = 0;
}

}  // namespace quillet::roomd

// ENet's socket calls. libenet reaches its own through its procedure linkage table, so these
// definitions in the executable take them; every socket that no scope routes to a batch goes on
// to libenet's.
extern "C" int enet_socket_send(ENetSocket socket, const ENetAddress* address,
                                const ENetBuffer* buffers, size_t bufferCount) {
    using quillet::roomd::EnetSocketBatch;
    // A send without an address goes to libenet, because a held datagram needs its own
    // destination.
    if (EnetSocketBatch* batch = EnetSocketBatch::Routing(socket); batch && address) {
        iovec parts[ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS * 2 + 2];
        if (bufferCount <= std::size(parts)) {
            for (size_t i = 0; i < bufferCount; ++i)
                parts[i] = {buffers[i].data, buffers[i].dataLength};
            const int held = batch->Hold(*address, parts, bufferCount);
            if (held >= 0) return held;
        }
        batch->SendHeld();  // keeps the order of what goes out
    }
    const auto libenet = quillet::roomd::LibenetSend();
    return libenet ? libenet(socket, address, buffers, bufferCount) : -1;
}

extern "C" int enet_socket_receive(ENetSocket socket, ENetAddress* address, ENetBuffer* buffers,
                                   size_t bufferCount) {
    using quillet::roomd::EnetSocketBatch;
    // A batch copies into a single buffer, so a scattered read is left to libenet.
    if (EnetSocketBatch* batch = EnetSocketBatch::Routing(socket); batch && bufferCount == 1)
        return batch->Receive(address, buffers[0].data, buffers[0].dataLength);
    const auto libenet = quillet::roomd::LibenetReceive();
    return libenet ? libenet(socket, address, buffers, bufferCount) : -1;
}
