#pragma once

#include "engine/GameObject.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class CharacterState;

/// The character's view of its replicated score counters and rating: each read returns the cache
/// or reads the owner's entry once; each write sets the cache and writes the entry.
class CharacterScore : public NetworkBehaviour {
public:
    int score = -1;
    int beadCount = -1;
    int killCount = -1;
    int dieCount = -1;
    int assistCount = -1;
    int elo = -1;
    Ref<CharacterState> characterState;

    int Score();
    void SetScore(int value);
    int BeadCount();
    void SetBeadCount(int value);
    int KillCount();
    void SetKillCount(int value);
    int DieCount();
    void SetDieCount(int value);
    int AssistCount();
    void SetAssistCount(int value);
    int Elo();
    void SetElo(int value);

    void Awake() override;
    void OnPlayerPropertiesUpdate(RoomMember member, const room::PropertyTable& changed) override;

private:
    int CharacterId() const;
    int Read(int& cache, const char* baseName, int fallback);
    void Write(int& cache, const char* baseName, int value);
};

}  // namespace quillet
