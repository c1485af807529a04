/*
 * Serves six per-character values from local caches backed by entries in the owner's player
 * properties. A getter passes its field, key and default to Read, and a setter passes its field
 * and key to Write. When the room reports a changed entry, the matching cache falls back to -1 and
 * the next getter fetches it again. Owner and character id both come from characterState, so Awake
 * has to run before the accessors.
 */
#include "game/character/CharacterScore.h"

#include "game/character/CharacterState.h"
#include "game/match/ScoreExtensions.h"

namespace quillet {

void CharacterScore::Awake() {
    characterState = GetComponent<CharacterState>();
}

int CharacterScore::CharacterId() const {
    return characterState ? characterState->characterID : 0;
}

int CharacterScore::Read(int& cache, const char* baseName, int fallback) {
    // -1 means not read yet. Whatever the entry read returns is kept, a default included, until a
    // report clears it or a setter replaces it.
    if (cache == -1) {
        RoomMember owner = characterState ? characterState->OwnerPlayer() : RoomMember();
        cache = CharacterEntry::Read(owner, baseName, CharacterId(), fallback);
    }
    return cache;
}

void CharacterScore::Write(int& cache, const char* baseName, int value) {
    // The cache is set first, so a report that arrives during the write can clear it and the next
    // read takes the entry's value.
    cache = value;
    RoomMember owner = characterState ? characterState->OwnerPlayer() : RoomMember();
    CharacterEntry::Write(owner, baseName, CharacterId(), value);
}

int CharacterScore::Score() {
    return Read(score, ScoreExtensions::scoreKey, 0);
}
void CharacterScore::SetScore(int v) {
    Write(score, ScoreExtensions::scoreKey, v);
}
int CharacterScore::BeadCount() {
    return Read(beadCount, ScoreExtensions::beadCountKey, 0);
}
void CharacterScore::SetBeadCount(int v) {
    Write(beadCount, ScoreExtensions::beadCountKey, v);
}
int CharacterScore::KillCount() {
    return Read(killCount, ScoreExtensions::killCountKey, 0);
}
void CharacterScore::SetKillCount(int v) {
    Write(killCount, ScoreExtensions::killCountKey, v);
}
int CharacterScore::DieCount() {
    return Read(dieCount, ScoreExtensions::dieCountKey, 0);
}
void CharacterScore::SetDieCount(int v) {
    Write(dieCount, ScoreExtensions::dieCountKey, v);
}
int CharacterScore::AssistCount() {
    return Read(assistCount, ScoreExtensions::assistCountKey, 0);
}
void CharacterScore::SetAssistCount(int v) {
    Write(assistCount, ScoreExtensions::assistCountKey, v);
}
int CharacterScore::Elo() {
    return Read(elo, ScoreExtensions::eloKey, ScoreExtensions::kDefaultElo);
}
void CharacterScore::SetElo(int v) {
    Write(elo, ScoreExtensions::eloKey, v);
}

void CharacterScore::OnPlayerPropertiesUpdate(RoomMember member,
                                              const room::PropertyTable& changed) {
    if (!characterState || member != characterState->OwnerPlayer()) return;
    int id = CharacterId();
    struct Entry {
        int* cache;
        const char* key;
    };
    const Entry entries[] = {{&score, ScoreExtensions::scoreKey},
                             {&beadCount, ScoreExtensions::beadCountKey},
                             {&killCount, ScoreExtensions::killCountKey},
                             {&dieCount, ScoreExtensions::dieCountKey},
                             {&assistCount, ScoreExtensions::assistCountKey},
                             {&elo, ScoreExtensions::eloKey}};
    for (const Entry& e : entries) {
        // The key carries the character id because one member can own a hero and bots, and a
        // change for one must leave the others' caches alone.
        if (!changed.Contains(CharacterEntry::Key(e.key, id))) continue;
        // Re-read on next access, with the entry's own default when it was removed.
        *e.cache = -1;
    }
}

}  // namespace quillet
