#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/Machine.h"

namespace quillet::ui {

/// Pictures the game holds in memory under a name (a downloaded news picture), encoded as their
/// file was (PNG). A Picture widget naming one shows it; each Put bumps the picture's revision,
/// so a drawer that caches decoded pictures knows to decode again. One per machine, in its
/// service registry.
class PictureBank {
public:
    struct Entry {
        std::shared_ptr<const std::string> bytes;
        int revision = 0;
    };

    /// The machine's bank, made on first use.
    static PictureBank& Of(Machine& machine);

    void Put(const std::string& name, std::string bytes);
    void Remove(const std::string& name);
    /// The picture of that name, or null.
    const Entry* Find(const std::string& name) const;

private:
    std::map<std::string, Entry> entries_;
    int revisions_ = 0;
};

}  // namespace quillet::ui
