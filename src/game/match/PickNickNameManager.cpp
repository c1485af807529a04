/*
 * Hands out random bot names from an editable pool. Picking leaves the name in the pool; a caller
 * that wants it unique has to call RemoveNickName, and AddNickName can put it back.
 */
#include "game/match/PickNickNameManager.h"

#include <algorithm>

#include "engine/Machine.h"

namespace quillet {

PickNickNameManager* PickNickNameManager::Instance(Machine& machine) {
    return machine.Instance<PickNickNameManager>();
}

std::string PickNickNameManager::PickRandName() {
    if (nickNameList.empty()) {
        machine().log().Warning("PickNickNameManager.PickRandName: the name pool is empty");
        return {};
    }
    // The upper bound is exclusive: three names give 0 to 2.
    int i = machine().random().Range(0, static_cast<int>(nickNameList.size()));
    return nickNameList[static_cast<size_t>(i)];
}

void PickNickNameManager::RemoveNickName(const std::string& name) {
    // Erases the first match; further copies, which AddNickName allows, stay.
    auto it = std::find(nickNameList.begin(), nickNameList.end(), name);
    if (it != nickNameList.end()) nickNameList.erase(it);
}

void PickNickNameManager::AddNickName(const std::string& name) {
    nickNameList.push_back(name);
}

}  // namespace quillet
