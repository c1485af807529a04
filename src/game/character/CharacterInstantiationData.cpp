/*
 * Packs a networked character's skin table, stat bonuses and character id into a three-element
 * value array and reads such an array back. Position is the only key, so ToValues, From and
 * CharacterIdOf must agree on the order: skin, bonuses, id. From reads each element independently
 * of the others, keeping what is usable and noting the first problem.
 */
#include "game/character/CharacterInstantiationData.h"

namespace quillet {

namespace {

// Keeps the first problem: once the text is non-empty, later notes are dropped, which is why From
// clears it before reading.
void Note(std::string* error, const std::string& what) {
    if (error && error->empty()) *error = what;
}

}  // namespace

std::string CharacterInstantiationData::SkinName() const {
    auto it = skin.find("skinName");
    return it == skin.end() ? std::string() : it->second;
}

std::vector<room::Value> CharacterInstantiationData::ToValues() const {
    room::TextMap skinMap, bonusMap;
    for (const auto& [k, v] : skin) skinMap.emplace(k, room::Value(v));
    for (const auto& [k, v] : bonusList) bonusMap.emplace(k, room::Value(static_cast<int32_t>(v)));
    return {room::Value(std::move(skinMap)), room::Value(std::move(bonusMap)),
            room::Value(static_cast<int32_t>(characterID))};
}

CharacterInstantiationData CharacterInstantiationData::From(const std::vector<room::Value>& data,
                                                            std::string* error) {
    CharacterInstantiationData out;
    if (error) error->clear();
    // A wrong count does not stop the reading: with two values the error says "expected 3 values,
    // got 2", skin and bonuses are still read, and the id stays 0. Elements after the third are
    // ignored.
    if (data.size() != 3) Note(error, "expected 3 values, got " + std::to_string(data.size()));
    if (data.size() > 0) {
        if (const auto* m = data[0].get<room::TextMap>()) {
            for (const auto& [k, v] : *m) {
                if (const auto* s = v.get<std::string>())
                    out.skin[k] = *s;
                else
                    Note(error, "skin entry \"" + k + "\" is not a text");
            }
        } else {
            Note(error, "element 0 (skin) is not a text map");
        }
    }
    if (data.size() > 1) {
        if (const auto* m = data[1].get<room::TextMap>()) {
            for (const auto& [k, v] : *m) {
                if (const auto* i = v.get<int32_t>())
                    out.bonusList[k] = *i;
                else
                    Note(error, "bonus \"" + k + "\" is not an integer");
            }
        } else {
            Note(error, "element 1 (bonuses) is not a text map");
        }
    }
    if (data.size() > 2) {
        if (const auto* i = data[2].get<int32_t>())
            out.characterID = *i;
        else
            Note(error, "element 2 (character id) is not an integer");
    }
    return out;
}

int CharacterInstantiationData::CharacterIdOf(const std::vector<room::Value>& data) {
    if (data.size() < 3) return 0;
    const auto* i = data[2].get<int32_t>();
    return i ? *i : 0;
}

}  // namespace quillet
