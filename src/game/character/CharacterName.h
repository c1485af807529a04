#pragma once

#include <string>

#include "engine/GameObject.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class CharacterState;
class FloatingHud;
class KillFeed;
class PickNickNameManager;

/// What a character is called: a hero carries its member's nickname for life, a bot draws a name
/// from the bot name pool (each machine for itself) and a new one at every respawn. Also names
/// the character's object and registers a member's hero in that member's character slot.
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

    /// A bot's name from the pool (taken out of it), shown over the character.
    void AssignNickname();
    /// Removes the floating name; a bot's drawn name goes back into the pool.
    void ReturnNickname();

    /// "Character (Local, 3)", "Character (Remote AI, 2 (Of player 3))", ...
    static std::string ObjectName(bool isLocal, int characterId, int memberId);

    void Awake() override;
    void OnNetworkInstantiate(const InstantiateInfo& info) override;
    void OnDestroy() override;

private:
    /// Finds the name pool and the HUD views once; lookups are not safe in OnDestroy while the
    /// machine itself goes away.
    void FindViews();

    bool drawnFromPool_ = false;
    bool viewsFound_ = false;
    Ref<FloatingHud> hud_;
    Ref<KillFeed> feed_;
    Ref<PickNickNameManager> pool_;
};

}  // namespace quillet
