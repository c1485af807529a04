#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// Picks one of its backdrop images at random when its screen starts and shows it alone.
/// `backdrops` are paths below this object to objects with an Image.
class UIViewBackdrop : public Component {
public:
    std::vector<std::string> backdrops;

    static void Describe(Fields<UIViewBackdrop>& f) {
        f.add("backdrops", &UIViewBackdrop::backdrops);
    }

    void Start() override;
    /// The index shown, -1 before Start or without images.
    int chosen() const { return chosen_; }

private:
    int chosen_ = -1;
};

}  // namespace quillet
