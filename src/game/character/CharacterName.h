#pragma once

#include <string>

#include "engine/GameObject.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class CharacterState;
class FloatingHud;
class KillFeed;
class PickNickNameManager;

/// What a character is called: a hero carries its member's nickname for life; a bot's owner draws
/// its name from the bot name pool, at creation and at every respawn, and writes it into its
/// player properties ("bot_name" + character id), where the other members read it, so that every
/// machine shows the same name. Also names the character's object and registers a member's hero
/// in that member's character slot.
class CharacterName : public NetworkBehaviour {
public:
    /// The pool's names end in "#" and four digits; a returned name gets this tail.
    static constexpr const char* kReturnTail = "#1234";
    static constexpr size_t kTailLength = 5;
    static constexpr const char* kLeaveFeedKey = "UI.Ingame.feed_leave";

    std::string nickname;
    /// The creating member's id in decimal.
    std::string identifier;
    Ref<CharacterState> characterState;

    const std::string& NickName() const { return nickname; }
    const std::string& Identifier() const { return identifier; }

    /// A bot's name, shown over the character: on its owner's machine drawn from the pool (taken
    /// out of it) and published; elsewhere the owner's published name.
    void AssignNickname();
    /// Removes the floating name; a bot's drawn name goes back into the pool.
    void ReturnNickname();

    /// "Character (Local, 3)", "Character (Remote AI, 2 (Of player 3))", ...
    static std::string ObjectName(bool isLocal, int characterId, int memberId);

    void Awake() override;
    void OnNetworkInstantiate(const InstantiateInfo& info) override;
    void OnPlayerPropertiesUpdate(RoomMember member, const room::PropertyTable& changed) override;
    void OnDestroy() override;

private:
    /// Finds the name pool and the HUD views once; lookups are not safe in OnDestroy while the
    /// machine itself goes away.
    void FindViews();
    /// The owner's published name of this bot, when it has one.
    void ShowPublishedName(const room::PropertyTable& table);

    bool drawnFromPool_ = false;
    bool viewsFound_ = false;
    RoomMember owner_;
    int characterId_ = 0;
    Ref<FloatingHud> hud_;
    Ref<KillFeed> feed_;
    Ref<PickNickNameManager> pool_;
};

}  // namespace quillet
