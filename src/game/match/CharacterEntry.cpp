/*
 * Reads and writes integers in a room member's property table, joining the base name and the
 * character id into one flat key. Several characters of one member can therefore keep separate
 * values in the same table.
 */
#include "game/match/CharacterEntry.h"

#include "engine/GameObject.h"
#include "services/room/RoomService.h"

namespace quillet {

std::string CharacterEntry::Key(std::string_view baseName, int32_t characterId) {
    return std::string(baseName) + std::to_string(characterId);
}

int32_t CharacterEntry::Read(const RoomMember& member, std::string_view baseName,
                             int32_t characterId, int32_t fallback) {
    if (!member) return fallback;
    std::string key = Key(baseName, characterId);
    const room::Value* v = member.properties().Find(key);
    if (!v) return fallback;
    if (const int32_t* i = v->get<int32_t>()) return *i;
    RoomService* service = member.service();
    std::string what = "member " + std::to_string(member.id()) + " \"" + key + "\" holds " +
                       std::string(room::ValueTypeName(v->type())) + ", not an integer";
    if (member.isLocal() && service && service->strictPropertyTypes)
        throw PropertyTypeError("CharacterEntry.Read: " + what);
    // insert().second is true the first time a key is seen, so a bad value that is read again and
    // again is logged once. The key leaves out the member: the same bad key from a second member
    // stays silent.
    if (service && service->reportedTypeErrors.insert(key).second && service->log)
        service->log("CharacterEntry.Read: " + what + "; read as the default");
    return fallback;
}

void CharacterEntry::Write(const RoomMember& member, std::string_view baseName, int32_t characterId,
                           int32_t value) {
    if (!member) return;
    room::PropertyTable update;
    update.Set(Key(baseName, characterId), room::Value(value));
    member.SetProperties(update);
}

}  // namespace quillet
