/*
 * Turns typed requests into transport jobs and the replies into callbacks. Each public operation
 * only forwards to Call, where the request type selects the operation name, the result type and
 * the sign-in rule through Operation. Call encodes the body and copies the ticket before sending.
 * The transport's completion posts a closure to the callback queue, and that closure runs Deliver,
 * which decodes the reply and updates the session. Calls other than sign-ins need a login reply
 * that has already been delivered.
 */
#include "services/backend/wire/BackendClient.h"

#include <utility>

namespace quillet::backend {

using nlohmann::json;

namespace {

// Checks a reply in a fixed order: transport failure, envelope error, cloud script refusal, then
// decoding. The first check that fails ends in onError, so at most one of the two callbacks runs.
// Either callback may be empty.
template <typename Request>
void Deliver(BackendClient::Session& session, const TransportReply& transportReply,
             const OnSuccess<typename Operation<Request>::Result>& onSuccess,
             const OnError& onError) {
    using Result = typename Operation<Request>::Result;
    auto fail = [&](const BackendError& error) {
        if (onError) onError(error);
    };
    // With a transport failure there is no reply to read, and the session stays as it is: losing
    // the connection does not sign the player out.
    if (transportReply.failure) return fail(*transportReply.failure);

    // From here exactly one of reply.data and reply.error is set, which is why the data is
    // dereferenced below without a check.
    Reply reply =
        ReadReply(transportReply.httpStatus, transportReply.body, transportReply.retryAfterSeconds);
    if (reply.error) {
        // A refused ticket means the session is gone; the next sign-in must really sign in.
        if (reply.error->kind == ErrorKind::NotAuthenticated) session = {};
        return fail(*reply.error);
    }
    // A refusal arrives inside a successful envelope, so ReadReply has passed it as data. It has
    // to be caught before decoding, or the caller would get onSuccess.
    if constexpr (std::is_same_v<Request, CloudScriptRequest>) {
        if (auto refusal = CloudScriptRefusal(*reply.data)) return fail(*refusal);
    }
    Result result{};
    // A returned string means failure here; an empty optional means the result was filled.
    if (auto error = FromJson(*reply.data, result))
        return fail(BackendError::Make(ErrorKind::MalformedResponse, *error));
    // The session is filled before onSuccess runs, so the callback can start calls that need the
    // ticket right away. The LoginResult decoder rejects an empty ticket, so a delivered login
    // leaves IsSignedIn true.
    if constexpr (std::is_same_v<Result, LoginResult>) {
        session.ticket = result.sessionTicket;
        session.playerId = result.playerId;
    }
    if (onSuccess) onSuccess(result);
}

}  // namespace

BackendClient::BackendClient(std::string titleId, CallbackQueue& queue,
                             std::unique_ptr<BackendTransport> transport)
    : titleId_(std::move(titleId)),
      queue_(queue),
      session_(std::make_shared<Session>()),
      transport_(std::move(transport)) {}

// Once session_ is released with the other members, the weak pointers in closures still queued
// expire, and those closures return without calling back.
BackendClient::~BackendClient() {
    // The transport finishes or drops its work first, so nothing posts after the session dies.
    transport_.reset();
}

// A local check only: an expired ticket still counts as signed in until a reply refuses it.
bool BackendClient::IsSignedIn() const {
    return !session_->ticket.empty();
}
std::string BackendClient::PlayerId() const {
    return session_->playerId;
}
// Clears the fields in place and sends nothing. The session object itself stays, so replies in
// flight can still lock it and reach their callbacks.
void BackendClient::SignOut() {
    *session_ = {};
}

// Op is fixed at compile time, so only sign-in requests need a titleId member, and only the other
// calls check for a ticket.
template <typename Request>
void BackendClient::Call(const Request& request,
                         OnSuccess<typename Operation<Request>::Result> onSuccess,
                         OnError onError) {
    using Op = Operation<Request>;
    json body;
    std::string ticket;
    if constexpr (Op::signIn) {
        // The request is const, so a copy takes this client's title id, replacing whatever the
        // caller put there.
        Request signIn = request;
        signIn.titleId = titleId_;
        body = RequestBody(signIn);
    } else {
        body = RequestBody(request);
        if (session_->ticket.empty()) {
            // The failure is posted rather than called directly, so onError does not run before
            // the caller's own statement has finished. Nothing is sent.
            queue_.Post([onError = std::move(onError)] {
                if (onError)
                    onError(BackendError::Make(ErrorKind::NotAuthenticated, "not signed in"));
            });
            return;
        }
        ticket = session_->ticket;
    }
    // The closures hold the session weakly and the queue as a plain pointer. Capturing the members
    // directly would capture this, which may be gone when the reply is drained.
    std::weak_ptr<Session> weak = session_;
    CallbackQueue* queue = &queue_;
    // This completion may run on a transport thread, so it only posts and leaves the session
    // alone. It is mutable so that its captures can be moved onward instead of copied.
    transport_->Send(
        Op::name, std::move(body), std::move(ticket),
        [weak, queue, onSuccess = std::move(onSuccess),
         onError = std::move(onError)](TransportReply reply) mutable {
            queue->Post([weak, reply = std::move(reply), onSuccess = std::move(onSuccess),
                         onError = std::move(onError)] {
                // The locked pointer keeps the session alive until Deliver returns, even if a
                // callback destroys the client.
                if (auto session = weak.lock())
                    Deliver<Request>(*session, reply, onSuccess, onError);
            });
        });
}

void BackendClient::LoginWithCustomId(const LoginWithCustomIdRequest& request,
                                      OnSuccess<LoginResult> onSuccess, OnError onError) {
    Call(request, std::move(onSuccess), std::move(onError));
}
void BackendClient::LoginWithAndroidDeviceId(const LoginWithAndroidDeviceIdRequest& request,
                                             OnSuccess<LoginResult> onSuccess, OnError onError) {
    Call(request, std::move(onSuccess), std::move(onError));
}
void BackendClient::LinkCustomId(const LinkCustomIdRequest& request,
                                 OnSuccess<EmptyResult> onSuccess, OnError onError) {
    Call(request, std::move(onSuccess), std::move(onError));
}
void BackendClient::LinkGameCenterAccount(const LinkGameCenterAccountRequest& request,
                                          OnSuccess<EmptyResult> onSuccess, OnError onError) {
    Call(request, std::move(onSuccess), std::move(onError));
}
void BackendClient::UpdateUserTitleDisplayName(const DisplayNameRequest& request,
                                               OnSuccess<DisplayNameResult> onSuccess,
                                               OnError onError) {
    Call(request, std::move(onSuccess), std::move(onError));
}
void BackendClient::GetTitleData(const TitleDataRequest& request,
                                 OnSuccess<TitleDataResult> onSuccess, OnError onError) {
    Call(request, std::move(onSuccess), std::move(onError));
}
void BackendClient::GetUserReadOnlyData(const UserDataRequest& request,
                                        OnSuccess<UserDataResult> onSuccess, OnError onError) {
    Call(request, std::move(onSuccess), std::move(onError));
}
void BackendClient::GetCatalogItems(const CatalogRequest& request,
                                    OnSuccess<CatalogResult> onSuccess, OnError onError) {
    Call(request, std::move(onSuccess), std::move(onError));
}
void BackendClient::GetUserInventory(const InventoryRequest& request,
                                     OnSuccess<InventoryResult> onSuccess, OnError onError) {
    Call(request, std::move(onSuccess), std::move(onError));
}
void BackendClient::PurchaseItem(const PurchaseRequest& request,
                                 OnSuccess<PurchaseResult> onSuccess, OnError onError) {
    Call(request, std::move(onSuccess), std::move(onError));
}
void BackendClient::RedeemCoupon(const RedeemCouponRequest& request,
                                 OnSuccess<RedeemCouponResult> onSuccess, OnError onError) {
    Call(request, std::move(onSuccess), std::move(onError));
}
void BackendClient::GetLeaderboard(const LeaderboardRequest& request,
                                   OnSuccess<LeaderboardResult> onSuccess, OnError onError) {
    Call(request, std::move(onSuccess), std::move(onError));
}
// Shares its result type, and therefore its decoder, with GetLeaderboard; only the request and the
// operation name differ.
void BackendClient::GetLeaderboardAroundPlayer(const LeaderboardAroundPlayerRequest& request,
                                               OnSuccess<LeaderboardResult> onSuccess,
                                               OnError onError) {
    Call(request, std::move(onSuccess), std::move(onError));
}
// The one operation whose onError can follow a successful envelope, because Deliver also looks for
// a refusal in the data.
void BackendClient::ExecuteCloudScript(const CloudScriptRequest& request,
                                       OnSuccess<CloudScriptResult> onSuccess, OnError onError) {
    Call(request, std::move(onSuccess), std::move(onError));
}
void BackendClient::GetContentDownloadUrl(const ContentUrlRequest& request,
                                          OnSuccess<ContentUrlResult> onSuccess, OnError onError) {
    Call(request, std::move(onSuccess), std::move(onError));
}

}  // namespace quillet::backend
