/*
 * Stores encoded pictures by name and stamps each Put with a new revision.
 */
#include "engine/ui/PictureBank.h"

namespace quillet::ui {

PictureBank& PictureBank::Of(Machine& machine) {
    if (auto* bank = machine.services().Get<PictureBank>()) return *bank;
    auto bank = std::make_shared<PictureBank>();
    machine.services().Own<PictureBank>(bank);
    return *bank;
}

void PictureBank::Put(const std::string& name, std::string bytes) {
    Entry& e = entries_[name];
    // A fresh string replaces the old one instead of being written over it, so whoever still
    // shares the former bytes keeps them unchanged.
    e.bytes = std::make_shared<const std::string>(std::move(bytes));
    // The counter belongs to the bank, not the entry, so a picture removed and put again gets a
    // higher revision rather than starting over at 1.
    e.revision = ++revisions_;
}

void PictureBank::Remove(const std::string& name) {
    entries_.erase(name);
}

const PictureBank::Entry* PictureBank::Find(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace quillet::ui
