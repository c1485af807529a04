#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "services/ads/AdvertNetwork.h"

namespace quillet::ads {

/// How the house network answers. Interactive shows a card that the player watches or closes;
/// the others decide every advert at once (headless runs and tests).
enum class HouseAdvertMode {
    Interactive,
    Finished,  ///< watched to the end
    Skipped,   ///< closed before the end
    Failed,    ///< the advert does not load
    NotReady,  ///< nothing to show
};

std::optional<HouseAdvertMode> ParseHouseAdvertMode(std::string_view name);
std::string_view HouseAdvertModeName(HouseAdvertMode mode);

/// One card of the house network: localisation keys of its title (a hero or a mode) and its line.
struct HouseAdvertCard {
    std::string titleKey;
    std::string lineKey;
};

struct HouseAdvertConfig {
    HouseAdvertMode mode = HouseAdvertMode::Interactive;
    /// How long a card shows before it counts as watched.
    double seconds = 5.0;
    std::vector<HouseAdvertCard> cards;
    uint64_t seed = 1;
};

/// The game's own advert network: a full-screen card of the game's heroes and modes with a
/// countdown and a close button. Serves both styles of the interface; a unit is loaded at once.
/// Answers wait for the next Step, which the machine calls once per frame on the main thread.
class HouseAdvertNetwork final : public AdvertNetwork {
public:
    explicit HouseAdvertNetwork(HouseAdvertConfig config);

    bool IsReady(std::string_view placement) const override;
    void Show(std::string_view placement, std::function<void(AdvertOutcome)> done) override;
    void Request(const std::string& unitId, bool rewarded, AdvertHandlers handlers) override;
    bool IsLoaded(const std::string& unitId) const override;
    void ShowLoaded(const std::string& unitId) override;

    /// Runs the answers due and counts the shown card down by dt seconds.
    void Step(double dt);

    /// The card on the screen.
    struct Showing {
        HouseAdvertCard card;
        double remaining = 0;
    };
    const std::optional<Showing>& showing() const { return showing_; }
    /// The card's close button: before the end the advert counts as skipped.
    void CloseCard();

    HouseAdvertMode mode() const { return config_.mode; }
    void SetMode(HouseAdvertMode mode) { config_.mode = mode; }
    /// How many adverts were shown.
    int shown() const { return shown_; }

private:
    struct Unit {
        bool rewarded = false;
        bool loaded = false;
        AdvertHandlers handlers;
    };
    /// What ends the shown advert.
    struct Viewer {
        std::function<void(AdvertOutcome)> placementDone;  ///< placement style
        std::string unitId;                                ///< unit style
    };

    void Post(std::function<void()> answer) { answers_.push_back(std::move(answer)); }
    void Begin(Viewer viewer);
    void End(AdvertOutcome outcome);
    HouseAdvertCard PickCard();

    HouseAdvertConfig config_;
    std::mt19937_64 random_;
    std::map<std::string, Unit> units_;
    std::deque<std::function<void()>> answers_;
    std::optional<Showing> showing_;
    std::optional<Viewer> viewer_;
    bool closing_ = false;
    int shown_ = 0;
};

}  // namespace quillet::ads
