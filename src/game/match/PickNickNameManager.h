#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// The pool of bot names; each entry ends in "#" and four digits.
class PickNickNameManager : public Component {
public:
    std::vector<std::string> nickNameList;

    static void Describe(Fields<PickNickNameManager>& f) {
        f.add("nickNameList", &PickNickNameManager::nickNameList);
    }

    static PickNickNameManager* Instance(Machine& machine);

    /// A uniformly random entry; empty (logged) when the pool is empty.
    std::string PickRandName();
    void RemoveNickName(const std::string& name);
    void AddNickName(const std::string& name);
};

}  // namespace quillet
