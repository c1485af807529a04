#pragma once

#include <functional>
#include <string>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Fields.h"
#include "game/backend/HeroModel.h"

namespace quillet {

/// One hero card of the collection: thumbnail, name, rank plate in the rank's colour, bonus
/// lines, and one of three states: selected, select, or unlock for its price. Its select button
/// goes to `onSelect` (the collection), its unlock button to the lobby's purchase of the hero.
/// The paths name objects below the card.
class ListItemHero : public Component {
public:
    std::string heroNameText = "Name";
    std::string heroRankPlate = "Rank";
    std::string heroRankText = "Rank/Label";
    std::string heroThumbnail = "Thumbnail";
    std::string heroDescText = "Desc";
    std::string pirceText = "Unlock/Price";
    std::string selectButton = "Select";
    std::string selectedButton = "Selected";
    std::string notAvailButton = "Unlock";
    std::string unlockButton = "Unlock";
    std::string alert = "New";
    /// The card's frame, tinted by rank.
    std::string frame = "Frame";
    Color normalColor{0.612f, 0.639f, 0.686f, 1.0f};
    Color rareColor{0.231f, 0.510f, 0.965f, 1.0f};
    Color heroicColor{0.659f, 0.333f, 0.969f, 1.0f};
    Color legendaryColor{0.976f, 0.451f, 0.086f, 1.0f};

    static constexpr const char* kNotReleased = " (Not Released)";

    /// The hero this card shows.
    HeroModel referencedHero;
    std::function<void(const HeroModel&)> onSelect;

    static void Describe(Fields<ListItemHero>& f) {
        f.add("heroNameText", &ListItemHero::heroNameText)
            .add("heroRankPlate", &ListItemHero::heroRankPlate)
            .add("heroRankText", &ListItemHero::heroRankText)
            .add("heroThumbnail", &ListItemHero::heroThumbnail)
            .add("heroDescText", &ListItemHero::heroDescText)
            .add("pirceText", &ListItemHero::pirceText)
            .add("selectButton", &ListItemHero::selectButton)
            .add("selectedButton", &ListItemHero::selectedButton)
            .add("notAvailButton", &ListItemHero::notAvailButton)
            .add("unlockButton", &ListItemHero::unlockButton)
            .add("alert", &ListItemHero::alert)
            .add("frame", &ListItemHero::frame)
            .add("normalColor", &ListItemHero::normalColor)
            .add("rareColor", &ListItemHero::rareColor)
            .add("heroicColor", &ListItemHero::heroicColor)
            .add("legendaryColor", &ListItemHero::legendaryColor);
    }

    void Awake() override;

    /// Fills the card from a hero; with shouldUpdateButtons its state buttons too. A hidden hero
    /// the player owns is marked as not released.
    void UpdateEntity(const HeroModel& heroModel, bool shouldUpdateButtons,
                      bool isHiddenButPossessed);
    /// Shows the one state button that fits the hero: selected, select, or unlock.
    void RefreshButton();
    /// Hides every state button and the new mark (the card of the box opening).
    void HideButtons();
    void OnSelectButton();
    void OnUnlockButton();

    /// The colour of a rank ("hero_normal" ...); the normal colour for another.
    Color RankColor(const std::string& rank) const;

private:
    void Wire();
    void Show(const std::string& path, bool shown);
    bool wired_ = false;
};

}  // namespace quillet
