/*
 * Fills the match with characters: it collects the map's spawn points, places the local hero, and
 * lets the master client keep bots in the seats that members leave free. InitializeAfterMapLoad
 * must run first, since it fills the point lists and starts the periodic bot check. Hero and bots
 * alike are instantiated with spawn data in a fixed order (skin map, stat map, character id), get
 * their counters set and go through ResetCharacter. Character id 0 is a member's hero, 1 to 7 are
 * bots. When an away member's bots are removed, replacements are spawned a frame later.
 */
#include "game/match/SpawnController.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/ShuffleItem.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/character/CharacterBeadBasket.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterMovement.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterState.h"
#include "game/flow/PlayerInfoManager.h"
#include "game/match/CharacterTeam.h"
#include "game/match/ScoreExtensions.h"
#include "game/match/SpawnPoint.h"
#include "game/match/TeamController.h"
#include "game/match/TimeController.h"
#include "game/presentation/FollowTargetForAudioListener.h"
#include "game/presentation/FollowTargetForCamera.h"
#include "services/room/NetworkView.h"

namespace quillet {

namespace {
room::Value TextMapOf(const std::map<std::string, std::string>& m) {
    room::TextMap t;
    for (auto& [k, v] : m) t[k] = room::Value(v);
    return room::Value(std::move(t));
}
room::Value IntMapOf(const std::map<std::string, int>& m) {
    room::TextMap t;
    for (auto& [k, v] : m) t[k] = room::Value(static_cast<int32_t>(v));
    return room::Value(std::move(t));
}
}  // namespace

SpawnController* SpawnController::Instance(Machine& machine) {
    return machine.Instance<SpawnController>();
}

void SpawnController::InitializeAfterMapLoad() {
    characterPositions.clear();
    explosiveBoxPositions.clear();
    medicalKitPositions.clear();
    randomItemBoxesPositions.clear();
    for (SpawnPoint* p : machine().scenes().FindObjectsOfType<SpawnPoint>()) {
        Ref<GameObject> o(p->gameObject());
        switch (p->type) {
            case SpawnPointType::CHARACTER_SPAWN:
                characterPositions.push_back({o, 0});
                break;
            case SpawnPointType::EXPLOSIVE_BOX_SPAWN:
                explosiveBoxPositions.push_back(o);
                break;
            case SpawnPointType::MEDICAL_BOX_SPAWN:
                medicalKitPositions.push_back(o);
                break;
            case SpawnPointType::RANDOM_BOX_SPAWN:
                randomItemBoxesPositions.push_back(o);
                break;
        }
    }
    // A map without character points ends here: no hero, no bots and no periodic check, though the
    // item lists are already filled.
    if (characterPositions.empty()) {
        machine().log().Error(
            "SpawnController.InitializeAfterMapLoad: the map has "
            "no character spawn point");
        return;
    }
    // A source of its own (seeded from the machine's), so the order differs per
    // machine but a run stays reproducible.
    Random shuffle(machine().random().Next());
    ShuffleItem::Shuffle(characterPositions, shuffle);

    SpawnCharacter();
    const int capacity = kNumberOfPlayers;
    // One call adds at most one bot, hence the loop. Range(0, 3) gives 0 to 2, so six to eight
    // calls are made; with one member in the room the target is 7 bots, and a call made once that
    // is reached changes nothing.
    for (int i = 0; i < capacity - machine().random().Range(0, 3); ++i)
        CheckRespawnableAICharacters(true);
    StartRoutine(PeriodicBotCheck());

    RoomService* r = room();
    auto* account = ServerNetworkManager::Instance(machine());
    if (r && account) ScoreExtensions::SetElo(r->localMember(), 0, account->Account().elo);
}

// Started on every machine that gets through the map setup, but CheckRespawnableAICharacters
// returns at once where the member is not master. A member that becomes master later therefore
// carries on without starting anything.
Routine SpawnController::PeriodicBotCheck() {
    for (;;) {
        co_await Wait(machine().random().Range(botCheckMinSeconds, botCheckMaxSeconds));
        CheckRespawnableAICharacters(false);
    }
}

// Picks the point used least so far and counts the use. The strict comparison keeps the first of
// equals: counts 1, 0, 0 select the second point and become 1, 1, 0. Points whose object is gone
// are skipped; null means none is left.
GameObject* SpawnController::ChooseSpawnPoint() {
    PositionAndUsage* best = nullptr;
    for (auto& p : characterPositions) {
        if (!p.characterPosition) continue;
        if (!best || p.usedTime < best->usedTime) best = &p;
    }
    if (!best) return nullptr;
    ++best->usedTime;
    return best->characterPosition.get();
}

GameObject* SpawnController::SpawnCharacter() {
    RoomService* r = room();
    GameObject* point = ChooseSpawnPoint();
    if (!r || !point) return nullptr;
    auto* info = PlayerInfoManager::Instance(machine());
    // The order matters: CharacterTeam reads the character id from index 2.
    std::vector<room::Value> data{
        TextMapOf(info ? info->GetNetworkCharacterSkin()
                       : std::map<std::string, std::string>{{"skinName", ""}}),
        IntMapOf(info ? info->GetNetworkCharacterStat() : std::map<std::string, int>{}),
        room::Value(int32_t{0})};
    Vec3 at = point->transform().position();
    GameObject* hero = r->Instantiate(characterPrefabName, at, kIdentity, 0, std::move(data));
    r->RefreshTargets();
    if (!hero) return nullptr;
    RoomMember me = r->localMember();
    // The counters live in the member's table, not in the hero object, so values from an earlier
    // hero with id 0 would otherwise remain.
    ScoreExtensions::SetKillCount(me, 0, 0);
    ScoreExtensions::SetDieCount(me, 0, 0);
    ScoreExtensions::SetAssistCount(me, 0, 0);
    ScoreExtensions::SetBeadCount(me, 0, 0);
    ScoreExtensions::SetScore(me, 0, 0);
    ResetCharacter(hero->transform(), at);
    return hero;
}

GameObject* SpawnController::SpawnAICharacter(int id, bool isInitial) {
    RoomService* r = room();
    GameObject* point = ChooseSpawnPoint();
    if (!r || !point) return nullptr;
    std::string skin;
    if (aiCharacterHeroIDs.empty()) {
        if (!reportedNoBotSkins_) {
            reportedNoBotSkins_ = true;
            machine().log().Warning(
                "SpawnController.SpawnAICharacter: no bot skins "
                "listed; bots wear none");
        }
    } else {
        int pick = machine().random().Range(0, 100);
        // The remainder maps the draw onto the list: with 3 skins a draw of 47 gives index 2.
        skin = aiCharacterHeroIDs[static_cast<size_t>(pick) % aiCharacterHeroIDs.size()];
    }
    std::vector<room::Value> data{TextMapOf({{"skinName", skin}}), IntMapOf({}),
                                  room::Value(int32_t{id})};
    Vec3 at = point->transform().position();
    GameObject* bot = r->Instantiate(characterPrefabName, at, kIdentity, 0, std::move(data));
    r->RefreshTargets();
    if (!bot) return nullptr;
    RoomMember me = r->localMember();
    ScoreExtensions::SetKillCount(me, id, 0);
    ScoreExtensions::SetDieCount(me, id, 0);
    ScoreExtensions::SetAssistCount(me, id, 0);
    auto* score = bot->GetComponent<CharacterScore>();
    auto* basket = bot->GetComponent<CharacterBeadBasket>();
    if (isInitial) {
        // Bots of the opening line-up get a random head start: f is 0 to 4, so bot 3 with f = 2 is
        // given 60 bead experience and a score of 600, and f = 0 gives it none.
        int f = machine().random().Range(0, 5);
        if (basket) basket->TryAddBeadExp(false, id * f * 10);
        if (score) score->SetScore(id * f * 100);
    } else {
        if (score) {
            score->SetBeadCount(0);
            score->SetScore(0);
        }
        if (basket) basket->ApplySizeByLevel();
    }
    ResetCharacter(bot->transform(), at);
    return bot;
}

// Moves the number of bots towards the number of free seats. Three members out of 8 give a target
// of 5: with fewer bots one call adds a single bot under the lowest free id, with more it removes
// the whole surplus.
void SpawnController::CheckRespawnableAICharacters(bool isInitial) {
    RoomService* r = room();
    if (!r || !r->inRoom() || !r->isMasterClient()) return;
    auto* timer = TimeController::Instance(machine());
    if (timer && timer->timerMode == TimerModeType::ENDING) return;
    const int capacity = kNumberOfPlayers;
    int target = capacity - r->memberCount();
    std::vector<CharacterState*> bots;
    for (CharacterState* c : machine().scenes().FindObjectsOfType<CharacterState>())
        if (c->characterID != 0) bots.push_back(c);
    if (static_cast<int>(bots.size()) < target) {
        for (int id = 1; id < capacity; ++id) {
            bool used = std::any_of(bots.begin(), bots.end(),
                                    [id](CharacterState* c) { return c->characterID == id; });
            if (!used) {
                SpawnAICharacter(id, isInitial);
                break;
            }
        }
        return;
    }
    int count = static_cast<int>(bots.size());
    for (CharacterState* bot : bots) {
        if (count <= target) break;
        DestroyAICharacter(bot->gameObject());
        --count;
    }
}

// The flag is set before AssignTeam because the bot may still be found in the scene during this
// frame. Id and owner are read before Destroy, as the mine search needs them afterwards.
void SpawnController::DestroyAICharacter(GameObject& bot) {
    RoomService* r = room();
    if (!r) return;
    if (auto* team = bot.GetComponent<CharacterTeam>()) team->ShouldNotAssignedToAnyTeam = true;
    auto* state = bot.GetComponent<CharacterState>();
    int id = state ? state->characterID : -1;
    RoomMember owner = state ? state->OwnerPlayer() : r->localMember();
    r->Destroy(bot);
    if (auto* tc = TeamController::Instance(machine())) tc->AssignTeam();
    // The bot's mines go with it: a "Mine" carries its planter's character id
    // first.
    for (NetworkView* v : machine().scenes().FindObjectsOfType<NetworkView>()) {
        // Character ids repeat between members, so the owner has to match as well as the id.
        if (v->resourceName() != "Mine" || v->owner() != owner) continue;
        const auto& data = v->instantiationData();
        if (!data.empty())
            if (const int32_t* planter = data[0].get<int32_t>(); planter && *planter == id)
                r->Destroy(v->gameObject());
    }
}

void SpawnController::DestroyBotsOfAwayMembers() {
    RoomService* r = room();
    if (!r || !r->inRoom() || r->rejoining() || !r->isMasterClient()) return;
    // Gathered first and destroyed after, so that removals do not disturb the search; a reference
    // that has become null by then is skipped.
    std::vector<Ref<GameObject>> gone;
    for (CharacterState* c : machine().scenes().FindObjectsOfType<CharacterState>())
        if (c->IsBot() && c->IsAway()) gone.emplace_back(c->gameObject());
    for (auto& bot : gone)
        if (bot) DestroyAICharacter(*bot);
    if (!gone.empty()) StartRoutine(ReplaceBots(static_cast<int>(gone.size())));
}

// Repeats the check once per removed bot because one call adds at most one. In the same frame the
// search could still find the old bots, count them and treat their ids as used.
Routine SpawnController::ReplaceBots(int count) {
    co_await NextFrame();  // once the destroyed ones are gone from the scene
    for (int i = 0; i < count; ++i) CheckRespawnableAICharacters(false);
}

// A member that was not master when the owner went away was turned back by the guard, so the
// cleanup is repeated on a change of master.
void SpawnController::OnMasterClientSwitched(RoomMember) {
    DestroyBotsOfAwayMembers();
}

void SpawnController::OnPlayerInactive(RoomMember) {
    DestroyBotsOfAwayMembers();
}

void SpawnController::ResetCharacter(Transform& characterTransform, const Vec3& spawnPosition) {
    GameObject& c = characterTransform.gameObject();
    if (auto* health = c.GetComponent<CharacterHealth>()) health->Reset();
    if (auto* movement = c.GetComponent<CharacterMovement>()) movement->Reset(spawnPosition);
    auto* state = c.GetComponent<CharacterState>();
    // isMine alone is not enough: the master's bots are its own objects too, and id 0 keeps the
    // camera and the listener on the hero.
    if (state && state->characterID == 0 && state->isMine()) {
        if (auto* cam = machine().Instance<FollowTargetForCamera>())
            cam->target = Ref<GameObject>(c);
        if (auto* ear = machine().Instance<FollowTargetForAudioListener>())
            ear->target = Ref<GameObject>(c);
    }
}

// Uses the same least-used choice as a first spawn; without a point the character is left as it
// is.
void SpawnController::RespawnCharacter(Transform& characterTransform) {
    if (GameObject* point = ChooseSpawnPoint())
        ResetCharacter(characterTransform, point->transform().position());
}

}  // namespace quillet
