/*
 * Plays adverts from the game's own cards, with the mode deciding how each one ends. Show and
 * ShowLoaded both lead to Begin, which puts up a card and remembers who is waiting; End takes the
 * card down and tells them. Answers are queued and run by Step, which also counts an interactive
 * card down, so nothing is answered unless Step keeps being called. One card shows at a time, and
 * both styles report not ready meanwhile.
 */
#include "services/ads/HouseAdvertNetwork.h"

namespace quillet::ads {

namespace {

constexpr std::pair<HouseAdvertMode, std::string_view> kModeNames[] = {
    {HouseAdvertMode::Interactive, "interactive"}, {HouseAdvertMode::Finished, "finished"},
    {HouseAdvertMode::Skipped, "skipped"},         {HouseAdvertMode::Failed, "failed"},
    {HouseAdvertMode::NotReady, "not-ready"},
};

}  // namespace

std::string_view AdvertOutcomeName(AdvertOutcome outcome) {
    switch (outcome) {
        case AdvertOutcome::Failed:
            return "failed";
        case AdvertOutcome::Skipped:
            return "skipped";
        case AdvertOutcome::Finished:
            return "finished";
    }
    return "failed";
}

std::optional<HouseAdvertMode> ParseHouseAdvertMode(std::string_view name) {
    for (auto [mode, text] : kModeNames)
        if (text == name) return mode;
    // The match is exact, including case: "not-ready" parses, "NotReady" gives nullopt.
    return std::nullopt;
}

std::string_view HouseAdvertModeName(HouseAdvertMode mode) {
    for (auto [m, text] : kModeNames)
        if (m == mode) return text;
    return "interactive";
}

HouseAdvertNetwork::HouseAdvertNetwork(HouseAdvertConfig config)
    : config_(std::move(config)), random_(config_.seed) {}

bool HouseAdvertNetwork::IsReady(std::string_view) const {
    return config_.mode != HouseAdvertMode::NotReady && !showing_;
}

void HouseAdvertNetwork::Show(std::string_view placement, std::function<void(AdvertOutcome)> done) {
    if (!IsReady(placement)) {
        Post([done] {
            if (done) done(AdvertOutcome::Failed);
        });
        return;
    }
    // In this mode IsReady still says yes, and the failure appears only here: no card goes up and
    // shown_ stays as it was.
    if (config_.mode == HouseAdvertMode::Failed) {
        Post([done] {
            if (done) done(AdvertOutcome::Failed);
        });
        return;
    }
    Begin({std::move(done), {}});
}

void HouseAdvertNetwork::Request(const std::string& unitId, bool rewarded,
                                 AdvertHandlers handlers) {
    Unit& unit = units_[unitId];
    unit = Unit{rewarded, false, std::move(handlers)};
    // Answers look the unit up again: a newer request of the same unit drops these.
    Post([this, unitId] {
        auto it = units_.find(unitId);
        if (it == units_.end()) return;
        Unit& u = it->second;
        if (config_.mode == HouseAdvertMode::Failed) {
            if (u.handlers.failed) u.handlers.failed("the house network has no advert to load");
            return;
        }
        u.loaded = config_.mode != HouseAdvertMode::NotReady;
        if (u.handlers.loaded) u.handlers.loaded();
    });
}

bool HouseAdvertNetwork::IsLoaded(const std::string& unitId) const {
    auto it = units_.find(unitId);
    // The unit keeps its loaded flag while another card shows, so it becomes available again once
    // that card ends.
    return it != units_.end() && it->second.loaded && !showing_;
}

void HouseAdvertNetwork::ShowLoaded(const std::string& unitId) {
    if (!IsLoaded(unitId)) return;
    // One request pays for one showing. The entry itself stays, because End looks up its handlers
    // there.
    units_[unitId].loaded = false;
    Begin({{}, unitId});
}

void HouseAdvertNetwork::Begin(Viewer viewer) {
    ++shown_;
    viewer_ = std::move(viewer);
    showing_ = Showing{PickCard(), config_.seconds};
    switch (config_.mode) {
        case HouseAdvertMode::Finished:
            Post([this] { End(AdvertOutcome::Finished); });
            break;
        case HouseAdvertMode::Skipped:
            Post([this] { End(AdvertOutcome::Skipped); });
            break;
        default:
            break;  // the player watches or closes it
    }
}

void HouseAdvertNetwork::End(AdvertOutcome outcome) {
    // A late ending does nothing: CloseCard on a card whose Finished answer is already queued adds
    // a second ending behind it.
    if (!showing_ || !viewer_) return;
    // The state is cleared before any callback runs, so a callback can start the next advert at
    // once.
    Viewer viewer = std::move(*viewer_);
    viewer_.reset();
    showing_.reset();
    closing_ = false;
    if (viewer.placementDone) {
        viewer.placementDone(outcome);
        return;
    }
    auto it = units_.find(viewer.unitId);
    if (it == units_.end()) return;
    // Copies: a handler may request the unit again.
    AdvertHandlers handlers = it->second.handlers;
    // The reward comes before closed, and only for a unit requested as rewarded and watched to the
    // end.
    if (outcome == AdvertOutcome::Finished && it->second.rewarded && handlers.rewarded)
        handlers.rewarded("coin");
    if (handlers.closed) handlers.closed();
}

void HouseAdvertNetwork::CloseCard() {
    if (!showing_ || closing_) return;
    // The close is an answer like any other: it arrives with the next step.
    closing_ = true;
    Post([this] { End(AdvertOutcome::Skipped); });
}

void HouseAdvertNetwork::Step(double dt) {
    // Swapping the queue out first makes answers posted by these callbacks wait for the next Step.
    std::deque<std::function<void()>> due;
    due.swap(answers_);
    for (auto& answer : due) answer();
    // A card started by an answer above already loses dt in this Step. With 5 seconds and a dt of
    // 0.5 it finishes on the tenth countdown. A card being closed stops counting, so it ends as
    // skipped.
    if (showing_ && config_.mode == HouseAdvertMode::Interactive && !closing_) {
        showing_->remaining -= dt;
        if (showing_->remaining <= 0) {
            showing_->remaining = 0;
            End(AdvertOutcome::Finished);
        }
    }
}

HouseAdvertCard HouseAdvertNetwork::PickCard() {
    if (config_.cards.empty()) return {"UI.Advert.title", "UI.Advert.line"};
    // Both bounds are inclusive: three cards give 0 to 2. An empty list would wrap the upper
    // bound, hence the return above.
    std::uniform_int_distribution<size_t> pick(0, config_.cards.size() - 1);
    return config_.cards[pick(random_)];
}

}  // namespace quillet::ads
