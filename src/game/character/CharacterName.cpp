/*
 * Gives a character its name and keeps the floating label, the bot name pool and the room's player
 * properties in step with it. A hero copies its member's nickname at creation, while a bot goes
 * through AssignNickname, which draws and publishes on the owner's machine and reads the published
 * entry elsewhere. A respawn must call ReturnNickname before AssignNickname, because both work on
 * the same nickname field.
 */
#include "game/character/CharacterName.h"

#include <fmt/format.h>

#include "engine/Machine.h"
#include "engine/TextFormat.h"
#include "game/character/CharacterInstantiationData.h"
#include "game/character/CharacterState.h"
#include "game/hud/FloatingHud.h"
#include "game/hud/KillFeed.h"
#include "game/match/CharacterEntry.h"
#include "game/match/PickNickNameManager.h"
#include "game/match/PlayerPropertyKeys.h"
#include "services/room/NetworkView.h"

namespace quillet {

std::string CharacterName::ObjectName(bool isLocal, int characterId, int memberId) {
    const char* where = isLocal ? "Local" : "Remote";
    if (characterId == 0) return fmt::format("Character ({}, {})", where, memberId);
    return fmt::format("Character ({} AI, {} (Of player {}))", where, characterId, memberId);
}

void CharacterName::Awake() {
    characterState = GetComponent<CharacterState>();
}

void CharacterName::FindViews() {
    if (viewsFound_) return;
    // Set whatever the lookups find, so a missing view stays null and is not looked up again.
    viewsFound_ = true;
    hud_ = machine().Instance<FloatingHud>();
    feed_ = machine().Instance<KillFeed>();
    pool_ = PickNickNameManager::Instance(machine());
}

void CharacterName::OnNetworkInstantiate(const InstantiateInfo& info) {
    FindViews();
    identifier = std::to_string(info.owner.id());
    int id = CharacterInstantiationData::CharacterIdOf(info.data);
    // Owner and id must be set before AssignNickname, which picks its branch by the one and builds
    // the property key from the other.
    owner_ = info.owner;
    characterId_ = id;
    bool local = info.owner.isLocal();
    gameObject().setName(ObjectName(local, id, info.owner.id()));
    if (id != 0) {
        AssignNickname();
        return;
    }
    nickname = info.owner.nickname();
    info.owner.setCharacterObject(&gameObject());
    if (hud_) hud_->Add(FloatingHud::Item::Name, gameObject());
}

void CharacterName::AssignNickname() {
    FindViews();
    if (owner_ && !owner_.isLocal()) {
        // Another machine's bot: its owner draws, this machine shows what it published.
        ShowPublishedName(owner_.properties());
        if (hud_) hud_->Add(FloatingHud::Item::Name, gameObject());
        return;
    }
    std::string drawn = pool_ ? pool_->PickRandName() : std::string();
    drawnFromPool_ = !drawn.empty();
    if (drawnFromPool_) pool_->RemoveNickName(drawn);
    // Cuts off the five-unit tail: "Bolt#0421" has 9 units, so the first 4 remain and "Bolt" is
    // shown. Five units or fewer leave an empty name.
    size_t units = Utf16Length(drawn);
    nickname = units > kTailLength ? Utf16Prefix(drawn, units - kTailLength) : std::string();
    if (owner_) {
        room::PropertyTable update;
        update.Set(CharacterEntry::Key(PlayerPropertyKeys::botName, characterId_),
                   room::Value(nickname));
        owner_.SetProperties(update);
    }
    if (hud_) hud_->Add(FloatingHud::Item::Name, gameObject());
}

void CharacterName::ShowPublishedName(const room::PropertyTable& table) {
    const room::Value* name =
        table.Find(CharacterEntry::Key(PlayerPropertyKeys::botName, characterId_));
    // Without a string entry the current nickname stays, so a remote bot keeps its former name
    // until the new one is reported.
    if (const std::string* text = name ? name->get<std::string>() : nullptr) nickname = *text;
}

void CharacterName::OnPlayerPropertiesUpdate(RoomMember member,
                                             const room::PropertyTable& changed) {
    if (characterId_ == 0 || !owner_ || owner_.isLocal() || member != owner_) return;
    ShowPublishedName(changed);
}

void CharacterName::ReturnNickname() {
    if (hud_) hud_->Remove(FloatingHud::Item::Name, gameObject());
    // Only a name that came from the pool goes back, and only once.
    if (!drawnFromPool_) return;
    drawnFromPool_ = false;
    // The tail was dropped at the draw, so "Bolt" goes back as "Bolt#1234" and can be cut the same
    // way next time.
    if (pool_) pool_->AddNickName(nickname + kReturnTail);
}

void CharacterName::OnDestroy() {
    // Comes before the connection test so that the name goes back even when offline; nickname
    // keeps its text for the feed line.
    ReturnNickname();
    RoomService* r = room();
    if (!r || !r->isConnected()) return;
    if (feed_) {
        KillFeedLine line;
        line.text = machine().localisation().Format(kLeaveFeedKey, {nickname});
        feed_->AddLine(line);
    }
}

}  // namespace quillet
