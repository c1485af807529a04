#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillet::ads {

/// How a shown advert ended, as completion callbacks receive it.
enum class AdvertOutcome { Failed = 0, Skipped = 1, Finished = 2 };

std::string_view AdvertOutcomeName(AdvertOutcome outcome);

/// What a requested advert unit reports back. Any handler may be empty.
struct AdvertHandlers {
    std::function<void()> loaded;
    std::function<void(const std::string& message)> failed;
    std::function<void()> closed;
    std::function<void(const std::string& rewardType)> rewarded;
};

/// An advert network as the game sees it. Two styles of use: a placement that is ready or not and
/// reports its outcome when shown (`IsReady`, `Show`), and an advert unit that is requested,
/// reports loaded or failed, is shown, and reports rewarded and closed (`Request`, `IsLoaded`,
/// `ShowLoaded`). Answers arrive on the main thread, never inside the call that asked.
class AdvertNetwork {
public:
    virtual ~AdvertNetwork() = default;

    virtual bool IsReady(std::string_view placement) const = 0;
    /// Shows the placement; `done` gets the outcome once (failed when it was not ready).
    virtual void Show(std::string_view placement, std::function<void(AdvertOutcome)> done) = 0;

    /// Loads one advert of the unit; a later request of the same unit replaces the earlier one
    /// (its handlers are dropped).
    virtual void Request(const std::string& unitId, bool rewarded, AdvertHandlers handlers) = 0;
    virtual bool IsLoaded(const std::string& unitId) const = 0;
    /// Shows the loaded advert of the unit; nothing when none is loaded.
    virtual void ShowLoaded(const std::string& unitId) = 0;
};

}  // namespace quillet::ads
