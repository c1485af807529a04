#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// In every scene that can run first: makes the persistent managers object once per run (from
/// its template, named "Managers") and picks the display language.
class ManagerLoader : public Component {
public:
    std::string managersTemplate = "Managers";

    static void Describe(Fields<ManagerLoader>& f) {
        f.add("managersTemplate", &ManagerLoader::managersTemplate);
    }

    void Awake() override;
    /// The stored language, or on a first run the device's when the table has it (stored then).
    void SelectLanguage();
};

}  // namespace quillet
