/*
 * Wraps another transport and hides the network from it while cut: Send drops the bytes yet
 * reports success if the link was up, and Poll and Flush do nothing. Restore then closes the old
 * link and sets a timeout that masks the inner state until the next Connect or Disconnect.
 */
#include "CuttableTransport.h"

namespace quillet::room {

void CuttableTransport::Restore() {
    if (!cut_) return;
    cut_ = false;
    // A link that was already down keeps its own close reason.
    if (inner_->state() != TransportState::Disconnected) {
        inner_->Disconnect();
        timedOut_ = true;
    }
}

bool CuttableTransport::Connect(std::string_view address) {
    timedOut_ = false;
    return inner_->Connect(address);
}

void CuttableTransport::Disconnect() {
    timedOut_ = false;
    inner_->Disconnect();
}

TransportState CuttableTransport::state() const {
    return timedOut_ ? TransportState::Disconnected : inner_->state();
}

TransportClose CuttableTransport::closeReason() const {
    return timedOut_ ? TransportClose::Timeout : inner_->closeReason();
}

bool CuttableTransport::Send(Channel channel, std::span<const uint8_t> bytes) {
    if (cut_) return state() == TransportState::Connected;  // lost on the way
    return inner_->Send(channel, bytes);
}

void CuttableTransport::Poll(const PacketHandler& onPacket) {
    if (!cut_) inner_->Poll(onPacket);
}

void CuttableTransport::Flush() {
    if (!cut_) inner_->Flush();
}

}  // namespace quillet::room
