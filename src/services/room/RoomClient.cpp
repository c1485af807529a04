/*
 * Ties the game's frame loop to a room connection and keeps the local copies of networked objects
 * in step with it. The Deliver hook services the connection and hands its queued events to
 * Dispatch, which updates the view table and character slots before it calls the scene's
 * NetworkBehaviours through Notify. Requests travel the other way: a method passes them to the
 * connection and reports a refusal by log line or failure callback. The table from view id to
 * NetworkView is shared by object creation, destruction, remote calls and transform updates, so an
 * object must be bound there before calls or transforms can reach it.
 */
#include "services/room/RoomClient.h"

#include <algorithm>

#include "engine/Machine.h"
#include "services/room/NetworkBehaviour.h"
#include "services/room/NetworkView.h"

namespace quillet {

namespace {
// Getters that return a reference fall back to this empty table when there is no room or member,
// so it has to outlive the call.
const room::PropertyTable kNoProperties;

room::Vector3 ToWire(const Vec3& v) {
    return {v.x, v.y, v.z};
}
room::Quaternion ToWire(const Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
Vec3 FromWire(const room::Vector3& v) {
    return {v.x, v.y, v.z};
}
// The wire type keeps w last while Quat's constructor takes it first: a wire value {0, 0, 0, 1}
// becomes Quat(1, 0, 0, 0). Passing the fields straight through would give a different rotation
// without any compile error.
Quat FromWire(const room::Quaternion& q) {
    return Quat(q.w, q.x, q.y, q.z);
}

// Merges several lambdas into one visitor by inheriting their call operators, so std::visit picks
// the one that matches the event's type. An event type that none of the lambdas accepts fails to
// compile.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Deduces the base types from the lambdas given in braces, which C++17 does not do for such an
// aggregate without a guide.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
}  // namespace

RoomClient::RoomClient(Machine& machine, std::unique_ptr<room::ClientTransport> transport)
    : machine_(machine), connection_(std::move(transport)) {
    // The logger and both hooks keep references to the machine or to this object, so the machine
    // must outlive the client and the client must stay at one address.
    log = [&machine](const std::string& line) { machine.log().Warning(line); };
    deliverHook_ = machine_.AddHook(FrameHook::Deliver, [this] { Deliver(); });
    sendHook_ = machine_.AddHook(FrameHook::Send, [this] { Flush(); });
}

RoomClient::~RoomClient() {
    // The hooks captured `this`; left registered, they would run on a destroyed object in the next
    // frame.
    machine_.RemoveHook(deliverHook_);
    machine_.RemoveHook(sendHook_);
}

// Connect, Service and ServerTimeAt are given times from this one clock, so they can be compared
// with each other. Mixing in another clock would break that.
double RoomClient::Now() const {
    return machine_.clock().unscaledTime();
}

// ------------------------------------------------------------------ connection

bool RoomClient::Connect(const RoomConnectSettings& settings) {
    room::ConnectSettings s;
    s.serverAddress = settings.address;
    s.appId = settings.appId;
    s.gameVersion = settings.gameVersion;
    s.otherDoors = settings.otherDoors;
    // The nickname is read at this moment, so the attempt carries whatever was set before the
    // call.
    s.nickname = nickname_;
    room::ErrorCode code = connection_.Connect(s, Now());
    // Only an immediate refusal gives false. True means the attempt was accepted; success or loss
    // is told later, when Deliver dispatches the connected or disconnected event.
    if (code != room::ErrorCode::Ok) {
        machine_.log().Warningf("RoomClient.Connect: refused: {}", room::ErrorCodeName(code));
        return false;
    }
    return true;
}

void RoomClient::Disconnect() {
    connection_.Disconnect();
}

// Reduces the connection's states to those the game sees: authenticating still counts as
// Connecting, and being on the master server is plain Connected.
RoomConnectionState RoomClient::state() const {
    switch (connection_.state()) {
        case room::ClientState::Disconnected:
            return RoomConnectionState::Disconnected;
        case room::ClientState::Connecting:
        case room::ClientState::Authenticating:
            return RoomConnectionState::Connecting;
        case room::ClientState::ConnectedToMaster:
            return RoomConnectionState::Connected;
        case room::ClientState::Joining:
            return RoomConnectionState::Joining;
        case room::ClientState::Joined:
            return RoomConnectionState::Joined;
    }
    // The switch has no default, so a compiler can point out a newly added state; a value outside
    // the enumeration ends up here.
    return RoomConnectionState::Disconnected;
}

double RoomClient::serverTime() const {
    return connection_.ServerTimeAt(Now());
}

// ------------------------------------------------------------------ matchmaking

void RoomClient::JoinRandomRoom(const JoinRandomRoomOptions& options) {
    room::JoinRandomOptions o;
    o.lobby = options.lobbyName;
    o.lobbyKind = options.lobbyKind;
    o.expectedMaxPlayers = options.expectedMaxPlayers;
    o.mode = options.matchmaking;
    o.filter = options.filter;
    room::ErrorCode code = connection_.JoinRandom(o);
    // An immediate refusal uses the same callback as a failure reported by the server, so handlers
    // need one path for both. Here it runs before JoinRandomRoom returns, so the caller's state
    // must be ready before the call.
    if (code != room::ErrorCode::Ok) {
        std::string message = std::string(room::ErrorCodeName(code));
        Notify([&](NetworkBehaviour& b) { b.OnJoinRandomFailed(static_cast<int>(code), message); });
    }
}

void RoomClient::CreateRoom(const CreateRoomOptions& options) {
    room::CreateRoomOptions o;
    o.lobby = options.lobbyName;
    o.lobbyKind = options.lobbyKind;
    o.maxPlayers = options.maxPlayers;
    o.roomProps = options.initialProperties;
    o.lobbyKeys = options.lobbyKeys;
    o.rejoinSeconds = options.rejoinSeconds;
    o.visible = options.visible;
    room::ErrorCode code = connection_.CreateRoom(o);
    // As with joining, a refusal on the spot reaches OnCreateRoomFailed inside this call; a later
    // failure arrives through Dispatch.
    if (code != room::ErrorCode::Ok) {
        std::string message = std::string(room::ErrorCodeName(code));
        Notify([&](NetworkBehaviour& b) { b.OnCreateRoomFailed(static_cast<int>(code), message); });
    }
}

void RoomClient::LeaveRoom() {
    // Room objects and character slots are not touched here. They go when the left-room event is
    // dispatched, so they can still be found until then.
    connection_.LeaveRoom();
}

// ------------------------------------------------------------------ the room

std::string RoomClient::roomName() const {
    const room::RoomState* r = connection_.room();
    return r ? r->name : std::string();
}

bool RoomClient::roomIsOpen() const {
    const room::RoomState* r = connection_.room();
    return r && r->open;
}

void RoomClient::setRoomOpen(bool open) {
    // No callback follows a change of openness, and the matching event is ignored in Dispatch;
    // code that cares reads roomIsOpen.
    room::ErrorCode code = connection_.SetRoomOpen(open);
    if (code != room::ErrorCode::Ok)
        machine_.log().Warningf("RoomClient.setRoomOpen: refused: {}", room::ErrorCodeName(code));
}

bool RoomClient::roomIsVisible() const {
    const room::RoomState* r = connection_.room();
    return r && r->visible;
}

void RoomClient::setRoomVisible(bool visible) {
    room::ErrorCode code = connection_.SetRoomVisible(visible);
    if (code != room::ErrorCode::Ok)
        machine_.log().Warningf("RoomClient.setRoomVisible: refused: {}",
                                room::ErrorCodeName(code));
}

int RoomClient::memberCount() const {
    return inRoom() ? static_cast<int>(connection_.members().size()) : 0;
}

int RoomClient::maxPlayers() const {
    const room::RoomState* r = connection_.room();
    return r ? r->maxPlayers : 0;
}

const room::PropertyTable& RoomClient::roomProperties() const {
    const room::RoomState* r = connection_.room();
    // Both branches are const lvalues, so no temporary is made. The reference points into the
    // room's state and must not be kept past it.
    return r ? r->props : kNoProperties;
}

void RoomClient::SetRoomProperties(const room::PropertyTable& update) {
    room::ErrorCode code = connection_.SetRoomProperties(update);
    // During a rejoin the write is lost without a log line, and the writer's callback is skipped
    // too, so handlers do not see a change that was not accepted.
    if (code != room::ErrorCode::Ok && connection_.rejoining()) return;  // cut off: dropped
    if (code != room::ErrorCode::Ok) {
        machine_.log().Warningf("RoomClient.SetRoomProperties: refused: {}",
                                room::ErrorCodeName(code));
        return;
    }
    // The writer hears of its own write inside the call.
    Notify([&](NetworkBehaviour& b) { b.OnRoomPropertiesUpdate(update); });
}

RoomMember RoomClient::localMember() const {
    // The getter is const but a handle takes a mutable client, hence the cast. Outside a room the
    // result is an empty handle, not one with a stale id.
    return inRoom() ? RoomMember(const_cast<RoomClient*>(this), connection_.localMemberId())
                    : RoomMember();
}

RoomMember RoomClient::masterClient() const {
    return inRoom() ? RoomMember(const_cast<RoomClient*>(this), connection_.masterId())
                    : RoomMember();
}

std::vector<RoomMember> RoomClient::members() const {
    std::vector<RoomMember> out;
    if (!inRoom()) return out;
    for (auto& [id, m] : connection_.members()) out.emplace_back(const_cast<RoomClient*>(this), id);
    return out;
}

RoomMember RoomClient::FindMember(int32_t id) const {
    // Checks the id against the current members, unlike building a RoomMember directly, which
    // accepts any id.
    return HasMember(id) ? RoomMember(const_cast<RoomClient*>(this), id) : RoomMember();
}

bool RoomClient::HasMember(int32_t id) const {
    return inRoom() && connection_.FindMember(id) != nullptr;
}

bool RoomClient::MemberIsActive(int32_t id) const {
    const room::MemberState* m = inRoom() ? connection_.FindMember(id) : nullptr;
    if (!m) return false;
    // The local member's state comes from the connection itself, not from its entry in the member
    // list: while rejoining it reads as inactive here even if the entry's flag is still set.
    return id == connection_.localMemberId() ? !connection_.rejoining() : m->active;
}

std::string RoomClient::MemberNickname(int32_t id) const {
    const room::MemberState* m = inRoom() ? connection_.FindMember(id) : nullptr;
    return m ? m->nickname : std::string();
}

const room::PropertyTable& RoomClient::MemberProperties(int32_t id) const {
    const room::MemberState* m = inRoom() ? connection_.FindMember(id) : nullptr;
    // The reference leads into the member's own state, so copy the table if it is needed after the
    // member may have gone.
    return m ? m->props : kNoProperties;
}

void RoomClient::SetMemberProperties(int32_t id, const room::PropertyTable& update) {
    room::ErrorCode code = connection_.SetMemberProperties(id, update);
    if (code != room::ErrorCode::Ok && connection_.rejoining()) return;  // cut off: dropped
    if (code != room::ErrorCode::Ok) {
        machine_.log().Warningf("RoomClient.SetMemberProperties: refused: {}",
                                room::ErrorCodeName(code));
        return;
    }
    // As with room properties, the writer's handlers run before this method returns; they must not
    // write again on every update or they recurse without end.
    RoomMember member(this, id);
    Notify([&](NetworkBehaviour& b) { b.OnPlayerPropertiesUpdate(member, update); });
}

GameObject* RoomClient::MemberCharacterObject(int32_t id) const {
    auto it = characterSlots_.find(id);
    // Gives null both for a member without a slot and for one whose object has since been
    // destroyed.
    return it == characterSlots_.end() ? nullptr : it->second.get();
}

void RoomClient::SetMemberCharacterObject(int32_t id, GameObject* object) {
    // The slot is kept on this machine and nothing is sent. Passing null removes the entry.
    if (object)
        characterSlots_[id] = Ref<GameObject>(object);
    else
        characterSlots_.erase(id);
}

// ------------------------------------------------------------------ networked objects

GameObject* RoomClient::MakeCopy(const room::NetObjectInfo& info) {
    SceneManager& scenes = machine_.scenes();
    // Built switched off from waking until its view is bound, so Awake already knows its owner.
    scenes.BeginConstruction();
    GameObject* o = machine_.content().Instantiate(info.resource, FromWire(info.position),
                                                   FromWire(info.rotation));
    NetworkView* view = nullptr;
    if (o) {
        // A resource without a view gets one added. Binding and registering happen before
        // EndConstruction, which the early-owner rule above depends on.
        view = o->GetComponent<NetworkView>();
        if (!view) view = &o->AddComponent<NetworkView>();
        view->Bind(info.viewId, info.owner, info.data, info.group, info.resource);
        views_[info.viewId] = Ref<NetworkView>(view);
    }
    // Has to run even when nothing could be made, to match BeginConstruction; that is why the
    // failure is handled after it and not before.
    scenes.EndConstruction();
    if (!o) {
        machine_.log().Errorf("RoomClient.Instantiate: \"{}\" could not be made", info.resource);
        return nullptr;
    }
    // Its components hear the room from now on, also of writes their own handlers make below.
    targetsDirty_ = true;
    InstantiateInfo instantiate{RoomMember(this, info.owner), info.viewId, info.data, serverTime()};
    // A handler may destroy the new object or one of its other components. `rb` skips a component
    // that is gone, and `alive` stops the loop and returns null instead of a dead pointer.
    Ref<GameObject> alive(o);
    for (NetworkBehaviour* b : o->GetComponents<NetworkBehaviour>()) {
        Ref<NetworkBehaviour> rb(b);
        if (rb) rb->OnNetworkInstantiate(instantiate);
        if (!alive) return nullptr;
    }
    return o;
}

GameObject* RoomClient::Instantiate(const std::string& resourceName, const Vec3& position,
                                    const Quat& rotation, int group,
                                    std::vector<room::Value> data) {
    room::InstantiateResult r =
        connection_.Instantiate(resourceName, ToWire(position), ToWire(rotation), group, data);
    if (r.code != room::ErrorCode::Ok) {
        machine_.log().Errorf("RoomClient.Instantiate: \"{}\" refused: {}", resourceName,
                              room::ErrorCodeName(r.code));
        return nullptr;
    }
    // The copy is built at once from the connection's own record, so the caller has the object
    // without waiting for an event. Null therefore means a refusal, a missing record, a failed
    // build or an object destroyed by its own handlers.
    const room::NetObjectInfo* info = connection_.FindObject(r.viewId);
    if (!info) return nullptr;
    return MakeCopy(*info);
}

// Removes the local side only and tells the server nothing. A scene object loses its table entry
// but stays in the scene, since it belongs to the scene and not to the room; an entry whose view
// is already gone is simply erased.
void RoomClient::DestroyCopy(int32_t viewId) {
    auto it = views_.find(viewId);
    if (it == views_.end()) return;
    if (NetworkView* v = it->second.get(); v && !v->isSceneObject)
        machine_.Destroy(v->gameObject());
    views_.erase(it);
}

void RoomClient::Destroy(GameObject& object) {
    NetworkView* v = object.GetComponent<NetworkView>();
    if (!v) {
        machine_.log().Warningf("RoomClient.Destroy: \"{}\" is not a networked object",
                                object.name());
        return;
    }
    Destroy(v->viewId);
}

void RoomClient::Destroy(int32_t viewId) {
    room::ErrorCode code = connection_.Destroy(viewId);
    // A refused request leaves the local copy in place. After an accepted one the copy goes
    // immediately, and a destroy event for the same id would find no entry and do nothing.
    if (code != room::ErrorCode::Ok) {
        machine_.log().Warningf("RoomClient.Destroy: view {} refused: {}", viewId,
                                room::ErrorCodeName(code));
        return;
    }
    DestroyCopy(viewId);
}

NetworkView* RoomClient::FindView(int32_t viewId) const {
    auto it = views_.find(viewId);
    return it == views_.end() ? nullptr : it->second.get();
}

// Registers views placed in the scene under their ids. It can be repeated: an id seen again gets
// the view found now, replacing a reference left from an earlier scene.
void RoomClient::AdoptSceneViews() {
    for (NetworkView* v : machine_.scenes().FindObjectsOfType<NetworkView>(true))
        if (v->isSceneObject && room::IsSceneViewId(v->viewId))
            views_[v->viewId] = Ref<NetworkView>(v);
}

void RoomClient::DropRoomObjects() {
    // DestroyCopy erases from the table, which would invalidate the iterator of a loop running
    // over it, so the ids are collected first.
    std::vector<int32_t> ids;
    for (auto& [id, v] : views_) ids.push_back(id);
    for (int32_t id : ids) DestroyCopy(id);
    characterSlots_.clear();
}

// ------------------------------------------------------------------ calls

void RoomClient::Call(NetworkView& view, std::string_view method, const CallTarget& target,
                      std::vector<room::Value> args) {
    // Registers a scene view on its first use, so an incoming call or update for the same id finds
    // it even if it was not present when the room was joined.
    if (view.isSceneObject) views_[view.viewId] = Ref<NetworkView>(view);
    room::CallResult r =
        connection_.Call(view.viewId, method, target.kind, target.member.id(), args);
    if (r.code != room::ErrorCode::Ok && connection_.rejoining()) return;  // cut off: dropped
    if (r.code != room::ErrorCode::Ok) {
        machine_.log().Warningf("RoomClient.Call: {} on view {} refused: {}", method, view.viewId,
                                room::ErrorCodeName(r.code));
        return;
    }
    // The connection decides whether this machine is among the receivers. If so, the handlers run
    // inside Call with the encoded arguments and the local id as sender, passing the same type
    // checks as a call from another member.
    if (r.runLocally) InvokeCall(view, method, args, connection_.localMemberId());
}

// Runs the method on each component of the object that registers it, not just the first. Arguments
// that do not fit are logged and the next component is still tried; such a call counts as handled,
// so the message at the end appears only when no component knows the name.
void RoomClient::InvokeCall(NetworkView& view, std::string_view method,
                            const std::vector<room::Value>& args, int32_t sender) {
    CallInfo info{RoomMember(this, sender), serverTime()};
    bool handled = false;
    Ref<GameObject> alive(view.gameObject());
    for (NetworkBehaviour* b : view.gameObject().GetComponents<NetworkBehaviour>()) {
        Ref<NetworkBehaviour> rb(b);
        const RemoteCallTable* table = b->remoteCalls();
        const RemoteCallTable::Invoker* invoke = table ? table->Find(method) : nullptr;
        if (!invoke) continue;
        handled = true;
        std::string error;
        if (!(*invoke)(*b, args, info, this, error))
            machine_.log().Warningf("RoomClient.Call: refused from member {}: {}", sender, error);
        // The handler may have destroyed the object, and the view with it. Returning here keeps
        // the loop and the final log line from touching either.
        if (!alive) return;
    }
    if (!handled)
        machine_.log().Warningf("RoomClient.Call: nothing on \"{}\" handles {}",
                                view.gameObject().name(), method);
}

void RoomClient::DispatchCall(const room::RemoteCallEvent& call) {
    NetworkView* view = FindView(call.viewId);
    // A scene view may be absent because its scene loaded after the join, so the scene is searched
    // once and the lookup repeated. Ids of objects created at run time skip the search, as it
    // could not register them.
    if (!view && room::IsSceneViewId(call.viewId)) {
        AdoptSceneViews();
        view = FindView(call.viewId);
    }
    if (!view) {
        machine_.log().Warningf("RoomClient.Call: {} for view {}, which this machine does not have",
                                call.method, call.viewId);
        return;
    }
    InvokeCall(*view, call.method, call.args, call.sender);
}

void RoomClient::SendTransform(NetworkView& view, const room::TransformState& state) {
    // Receivers drop transforms that do not come from the owner, so sending one for someone else's
    // object would be wasted. The call returns without a warning.
    if (!view.isMine()) return;
    connection_.SendTransform(view.viewId, state);
}

// ------------------------------------------------------------------ the frame

template <typename F>
void RoomClient::Notify(F&& fn) {
    // After a scene load the cached targets belong to the old scene, so a changed serial forces a
    // new search.
    if (machine_.scenes().loadSerial() != sceneLoadsSeen_) {
        sceneLoadsSeen_ = machine_.scenes().loadSerial();
        targetsDirty_ = true;
    }
    // Searching the scene for every event would be costly, so the list is kept until MakeCopy or a
    // scene load marks it as out of date.
    if (targetsDirty_) {
        targets_.clear();
        for (NetworkBehaviour* b : machine_.scenes().FindObjectsOfType<NetworkBehaviour>())
            targets_.emplace_back(b);
        targetsDirty_ = false;
    }
    // A copy: handlers may create or destroy targets.
    std::vector<Ref<NetworkBehaviour>> now = targets_;
    // Each target is checked just before its turn, because an earlier handler may have destroyed
    // or deactivated it. A handler that writes properties enters Notify again and may rebuild
    // `targets_`, which the copy withstands; objects created during the round are not called until
    // a later one.
    for (auto& t : now)
        if (t && t->gameObject().activeInHierarchy() && !t->isDestroyed()) fn(*t);
}

void RoomClient::Deliver() {
    // Servicing comes first so that whatever it takes in can be dispatched in the same frame. The
    // loop owns each event while it is handled, which lets handlers receive references into it.
    connection_.Service(Now());
    while (auto event = connection_.PollEvent()) Dispatch(*event);
}

void RoomClient::Flush() {
    // Gives the connection a second turn in the Send phase. No events are polled here, so no
    // handlers run; anything queued waits for the next Deliver.
    connection_.Service(Now());
}

void RoomClient::Dispatch(room::RoomEvent& event) {
    std::visit(
        Overloaded{
            [&](room::ConnectedEvent&) { Notify([](NetworkBehaviour& b) { b.OnConnected(); }); },
            [&](room::DisconnectedEvent& e) {
                // Objects and slots are cleared before the callback, so handlers of OnDisconnected
                // find neither and can start afresh.
                DropRoomObjects();
                Notify([&](NetworkBehaviour& b) { b.OnDisconnected(e.cause); });
            },
            [&](room::CcuLimitEvent&) {
                Notify([](NetworkBehaviour& b) { b.OnConcurrentUserLimit(); });
            },
            [&](room::JoinedRoomEvent& e) {
                // Scene views are registered before any handler hears of the room, so a handler
                // can already reach them by id.
                AdoptSceneViews();
                // The creator gets OnCreatedRoom first and then OnJoinedRoom; a member who joined
                // gets only the second.
                if (e.kind == room::JoinKind::Create)
                    Notify([](NetworkBehaviour& b) { b.OnCreatedRoom(); });
                Notify([](NetworkBehaviour& b) { b.OnJoinedRoom(); });
            },
            [&](room::JoinFailedEvent& e) {
                int code = static_cast<int>(e.code);
                // Every kind of join other than Create is reported through OnJoinRandomFailed.
                if (e.kind == room::JoinKind::Create)
                    Notify([&](NetworkBehaviour& b) { b.OnCreateRoomFailed(code, e.message); });
                else
                    Notify([&](NetworkBehaviour& b) { b.OnJoinRandomFailed(code, e.message); });
            },
            [&](room::LeftRoomEvent&) {
                DropRoomObjects();
                Notify([](NetworkBehaviour& b) { b.OnLeftRoom(); });
            },
            [&](room::MemberJoinedEvent& e) {
                RoomMember m(this, e.member);
                Notify([&](NetworkBehaviour& b) { b.OnPlayerEnteredRoom(m); });
            },
            [&](room::MemberLeftEvent& e) {
                // The slot goes before the callback, so MemberCharacterObject already gives null
                // inside OnPlayerLeftRoom. The handle is built straight from the id because
                // FindMember would return an empty one for a member no longer listed.
                characterSlots_.erase(e.member);
                RoomMember m(this, e.member);
                Notify([&](NetworkBehaviour& b) { b.OnPlayerLeftRoom(m); });
            },
            // Members away for a while: the game goes on; their place waits for them.
            [&](room::MemberInactiveEvent& e) {
                // Unlike a departure, this keeps the character slot, so the object is still
                // assigned if the member returns.
                RoomMember m(this, e.member);
                Notify([&](NetworkBehaviour& b) { b.OnPlayerInactive(m); });
            },
            [&](room::MemberActiveEvent& e) {
                RoomMember m(this, e.member);
                Notify([&](NetworkBehaviour& b) { b.OnPlayerActive(m); });
            },
            // The objects and views stay bound through a rejoin: the differences arrive as
            // ordinary events, so no scene is reloaded.
            [&](room::RejoiningEvent&) { Notify([](NetworkBehaviour& b) { b.OnRejoining(); }); },
            [&](room::RejoinedEvent&) { Notify([](NetworkBehaviour& b) { b.OnRejoined(); }); },
            [&](room::MasterSwitchedEvent& e) {
                RoomMember m(this, e.master);
                Notify([&](NetworkBehaviour& b) { b.OnMasterClientSwitched(m); });
            },
            [&](room::RoomPropertiesChangedEvent& e) {
                Notify([&](NetworkBehaviour& b) { b.OnRoomPropertiesUpdate(e.changed); });
            },
            [&](room::MemberPropertiesChangedEvent& e) {
                RoomMember m(this, e.member);
                Notify([&](NetworkBehaviour& b) { b.OnPlayerPropertiesUpdate(m, e.changed); });
            },
            [&](room::RoomOpenChangedEvent&) {},
            [&](room::RoomVisibleChangedEvent&) {},
            [&](room::ObjectInstantiatedEvent& e) {
                // An id that is already bound is skipped, so an object made by Instantiate on this
                // machine, or kept through a rejoin, does not get a second copy.
                if (views_.count(e.object.viewId) == 0) MakeCopy(e.object);
            },
            [&](room::ObjectDestroyedEvent& e) { DestroyCopy(e.viewId); },
            [&](room::RemoteCallEvent& e) { DispatchCall(e); },
            [&](room::TransformUpdateEvent& e) {
                // An update for an unknown view is dropped without a log line, unlike a remote
                // call. With owner 2 and sender 5 the update is dropped as well.
                NetworkView* v = FindView(e.viewId);
                // Only the owner moves an object; anything else claiming to is ignored.
                if (!v || v->owner().id() != e.sender) return;
                for (NetworkBehaviour* b : v->gameObject().GetComponents<NetworkBehaviour>())
                    b->OnTransformState(e.state);
            },
            [&](room::ErrorEvent& e) {
                // The refusal is both logged and passed to OnRoomError; the view table and slots
                // are left as they are.
                machine_.log().Warningf("RoomClient: the server refused a request: {} {}",
                                        room::ErrorCodeName(e.code), e.message);
                int code = static_cast<int>(e.code);
                Notify([&](NetworkBehaviour& b) { b.OnRoomError(code, e.message); });
            },
        },
        event);
}

}  // namespace quillet
