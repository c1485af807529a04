#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"

namespace quillet {

/// The items that float over characters: name, HP bars, emoticon. This base keeps the set of
/// characters it shows items for (headless); the in-game HUD draws them.
class FloatingHud : public Component {
public:
    enum class Item { Name, Bars, Emoticon };

    virtual void Add(Item item, GameObject& character) {
        items.push_back({item, Ref<GameObject>(character)});
    }
    virtual void Remove(Item item, GameObject& character) {
        std::erase_if(items, [&](const Entry& e) {
            return e.item == item && e.character.get() == &character;
        });
    }
    bool Has(Item item, const GameObject& character) const {
        for (auto& e : items)
            if (e.item == item && e.character.get() == &character) return true;
        return false;
    }

    struct Entry {
        Item item;
        Ref<GameObject> character;
    };
    std::vector<Entry> items;
};

}  // namespace quillet
