#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/hud/HudTemplate.h"
#include "game/hud/KillFeed.h"

namespace quillet {

/// The kill feed and the kill/death announcements on screen: every line the game adds (still
/// kept in `lines`) becomes an entry at the top right, at most `maxEntries` at once; `feedShowTime`
/// after each line was added the oldest entry still shown fades out and goes; the local hero's own
/// kills and death queue a banner in the middle, with a double/triple badge when kills follow
/// within `streakWindow` of the streak's first.
class UIViewFeedHUD : public KillFeed {
public:
    std::string canvasTemplate = "Feed Canvas";
    std::string entryTemplate = "Feed Entry";
    float feedShowTime = 5.0f;
    /// The last part of an entry's life in which it fades out.
    float feedFadeTime = 0.5f;
    int maxEntries = 4;
    float entrySpacing = 30.0f;
    float announceTime = 2.5f;
    /// How long an announcement stays when more are waiting.
    float announceQueuedTime = 1.0f;
    double streakWindow = 2.5;
    Color myColor{1.0f, 0.85f, 0.2f, 1.0f};
    Color allyColor{0.35f, 0.75f, 1.0f, 1.0f};
    Color enemyColor{1.0f, 0.4f, 0.35f, 1.0f};
    /// The picture of each kill means, by AttackMethod (an unknown one takes the first).
    std::vector<std::string> methodSprites{"crosshair", "fall", "burst", "mine", "turret"};
    /// The last-seconds banner: while it shows, the announcement banner (same place) stands aside.
    std::string secondsLeftPath = "Fixed HUD Canvas/Seconds Left";

    static void Describe(Fields<UIViewFeedHUD>& f);

    void AddLine(const KillFeedLine& line) override;
    void AddAnnouncement(const KillAnnouncement& a) override;

    /// The entries on screen, oldest first.
    struct Entry {
        Ref<GameObject> object;
        double shownAt = 0;
    };
    const std::deque<Entry>& entries() const { return entries_; }
    /// The announcements waiting behind the one showing.
    size_t queuedAnnouncements() const { return pending_.size(); }
    /// 0 single, 1 double, 2 triple: the badge of the last kill announcement.
    int recentKillCount() const { return recentKillCount_; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool Usable() const;
    double Now() const;
    double RoomTime() const;
    void PutEntry(GameObject& entry);
    void LayOutEntries();
    void ShowNextAnnouncement();

    HudTemplate canvasBuilder_;
    HudTemplate entryBuilder_;
    Ref<GameObject> canvas_;
    Ref<GameObject> column_;
    Ref<GameObject> banner_;
    std::deque<Entry> entries_;
    std::deque<double> removalsDue_;
    std::deque<KillAnnouncement> pending_;
    bool announceShowing_ = false;
    double announceElapsed_ = 0;
    double announceFor_ = 0;
    int recentKillCount_ = 0;
    double recentKillTime_ = -1;
    bool tornDown_ = false;
};

}  // namespace quillet
