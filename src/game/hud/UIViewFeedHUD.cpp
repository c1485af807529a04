/*
 * Turns kill lines and announcements into widgets and times them in real time. AddLine builds an
 * entry under the feed column and PutEntry queues it with a due time; Update removes the oldest
 * entries as those times come, fades the front one and closes the gaps. Announcements wait in a
 * queue of their own for one shared banner, which ShowNextAnnouncement fills whenever the current
 * one has had its time. The base class records each call first, even when no widget can be made.
 */
#include "game/hud/UIViewFeedHUD.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/ui/AlphaGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widget.h"
#include "game/hud/HudFormat.h"
#include "game/hud/HudLocal.h"
#include "game/hud/HudText.h"
#include "services/room/RoomService.h"

namespace quillet {

using ui::UiSystem;

void UIViewFeedHUD::Describe(Fields<UIViewFeedHUD>& f) {
    f.add("canvasTemplate", &UIViewFeedHUD::canvasTemplate)
        .add("entryTemplate", &UIViewFeedHUD::entryTemplate)
        .add("feedShowTime", &UIViewFeedHUD::feedShowTime)
        .add("feedFadeTime", &UIViewFeedHUD::feedFadeTime)
        .add("maxEntries", &UIViewFeedHUD::maxEntries)
        .add("entrySpacing", &UIViewFeedHUD::entrySpacing)
        .add("announceTime", &UIViewFeedHUD::announceTime)
        .add("announceQueuedTime", &UIViewFeedHUD::announceQueuedTime)
        .add("streakWindow", &UIViewFeedHUD::streakWindow)
        .add("myColor", &UIViewFeedHUD::myColor)
        .add("allyColor", &UIViewFeedHUD::allyColor)
        .add("enemyColor", &UIViewFeedHUD::enemyColor)
        .add("methodSprites", &UIViewFeedHUD::methodSprites)
        .add("secondsLeftPath", &UIViewFeedHUD::secondsLeftPath);
}

void UIViewFeedHUD::Awake() {
    canvasBuilder_.setName(canvasTemplate);
    entryBuilder_.setName(entryTemplate);
    GameObject* canvas = canvasBuilder_.Build(machine(), &transform());
    if (!canvas) return;
    canvas_ = canvas;
    column_ = UiSystem::FindObject(*canvas, "Feed");
    banner_ = UiSystem::FindObject(*canvas, "Announce");
    // Whatever the template left under the column is not a line of this match.
    if (GameObject* column = column_.get())
        for (Transform* child : column->transform().children())
            machine().Destroy(child->gameObject());
}

void UIViewFeedHUD::Start() {
    ShowNextAnnouncement();
}

void UIViewFeedHUD::OnDestroy() {
    tornDown_ = true;
}

// AddLine dereferences column_ straight after this test, so the column checks are needed there. A
// canvas that could not be built leaves column_ unset, which stops Update too.
bool UIViewFeedHUD::Usable() const {
    // Lines also arrive from characters going away with the scene: no widgets are made then.
    return !tornDown_ && !isDestroyed() && !gameObject().isDestroyed() && column_ &&
           !column_->isDestroyed();
}

double UIViewFeedHUD::Now() const {
    return machine().clock().unscaledTime();
}

// Used to measure kill streaks, while entries are timed with Now().
double UIViewFeedHUD::RoomTime() const {
    RoomService* r = HudLocal::Room(machine());
    return r && r->isConnected() ? r->serverTime() : machine().clock().time();
}

void UIViewFeedHUD::AddLine(const KillFeedLine& line) {
    KillFeed::AddLine(line);
    if (!Usable()) return;
    GameObject* entry = entryBuilder_.Build(machine(), &column_->transform());
    if (!entry) return;
    // The entry template holds the parts of both kinds of line, so each line switches one set on
    // and the other off.
    bool plain = line.killerName.empty() && line.victimName.empty();
    for (const char* part : {"Killer", "Method", "Victim"})
        if (GameObject* o = UiSystem::FindObject(*entry, part)) o->SetActive(!plain);
    if (GameObject* o = UiSystem::FindObject(*entry, "Plain")) o->SetActive(plain);
    if (plain) {
        if (auto* t = UiSystem::Find<ui::Text>(*entry, "Plain")) SetFittedText(*t, line.text);
    } else {
        auto colour = [&](bool mine, bool ally) {
            return mine ? myColor : ally ? allyColor : enemyColor;
        };
        if (auto* t = UiSystem::Find<ui::Text>(*entry, "Killer")) {
            SetFittedText(*t, line.killerName);
            t->color = colour(line.killerIsMine, line.killerIsAlly);
        }
        if (auto* t = UiSystem::Find<ui::Text>(*entry, "Victim")) {
            SetFittedText(*t, line.victimName);
            t->color = colour(line.victimIsMine, line.victimIsAlly);
        }
        if (auto* image = UiSystem::Find<ui::Image>(*entry, "Method");
            image && !methodSprites.empty()) {
            // A method with no sprite of its own in the list falls back to the first sprite.
            auto index = static_cast<size_t>(line.method);
            image->sprite = methodSprites[index < methodSprites.size() ? index : 0];
        }
    }
    PutEntry(*entry);
}

void UIViewFeedHUD::PutEntry(GameObject& entry) {
    // Makes room before adding, so the feed does not exceed maxEntries; a setting of 0 or less
    // counts as 1 and the newest line still shows.
    while (!entries_.empty() && static_cast<int>(entries_.size()) >= std::max(maxEntries, 1)) {
        if (GameObject* oldest = entries_.front().object.get()) machine().Destroy(*oldest);
        entries_.pop_front();
    }
    entries_.push_back({Ref<GameObject>(entry), Now()});
    // Each line leaves a step behind that takes away the oldest line still shown when it is
    // due, whichever line that is by then.
    removalsDue_.push_back(Now() + feedShowTime);
    LayOutEntries();
}

void UIViewFeedHUD::LayOutEntries() {
    // Newest at the top, older ones below it.
    float y = 0;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        // An entry whose object is gone still takes up its step here; Update drops such entries
        // and lays out again.
        if (GameObject* o = it->object.get())
            if (auto* w = o->GetComponent<ui::Widget>()) w->position.y = y;
        y += entrySpacing;
    }
}

void UIViewFeedHUD::AddAnnouncement(const KillAnnouncement& a) {
    KillFeed::AddAnnouncement(a);
    if (!Usable()) return;
    pending_.push_back(a);
    // The announcement on show is cut to announceQueuedTime in all, counted from when it appeared;
    // if it has already had that long, the next Update moves on.
    if (!announceShowing_)
        ShowNextAnnouncement();
    else
        announceFor_ = std::min(announceFor_, static_cast<double>(announceQueuedTime));
}

void UIViewFeedHUD::ShowNextAnnouncement() {
    GameObject* banner = banner_.get();
    if (pending_.empty() || !banner) {
        if (banner) banner->SetActive(false);
        announceShowing_ = false;
        return;
    }
    KillAnnouncement a = pending_.front();
    pending_.pop_front();
    banner->SetActive(true);
    announceShowing_ = true;
    int badge = -1;  // the death icon
    if (!a.isMine) {
        double now = RoomTime();
        // The window runs from the first kill of a streak, not the latest. With a streakWindow of
        // 10, kills shown at 0, 4, 8 and 9 s get badges 0, 1, 2 and 2, and one at 12 s starts
        // again at 0.
        if (recentKillTime_ < 0 || now - recentKillTime_ >= streakWindow) {
            recentKillCount_ = 0;
            recentKillTime_ = now;
        } else {
            recentKillCount_ = std::min(recentKillCount_ + 1, 2);
        }
        badge = recentKillCount_;
    }
    if (GameObject* o = UiSystem::FindObject(*banner, "Death")) o->SetActive(badge < 0);
    const char* kills[] = {"Kill 1", "Kill 2", "Kill 3"};
    for (int i = 0; i < 3; ++i)
        if (GameObject* o = UiSystem::FindObject(*banner, kills[i])) o->SetActive(badge == i);
    if (auto* t = UiSystem::Find<ui::Text>(*banner, "Text")) {
        t->SetLocalisationKey(a.isMine ? "UI.Ingame.announce_death" : "UI.Ingame.announce_kill");
        // The name gets what the sentence leaves of the banner.
        t->SetFormatArgs({std::string()});
        // With an empty name put in, the text is the bare sentence: if the label is 300 wide and
        // the sentence 180, the name is cut to fit 120.
        float room = t->rect().width - HudFormat::EstimatedWidth(t->text, t->fontSize, t->bold);
        t->SetFormatArgs({HudFormat::Elide(a.name, t->fontSize, room, t->bold)});
    }
    announceElapsed_ = 0;
    // The queue is looked at after the pop, so it tells whether another announcement waits behind
    // this one.
    announceFor_ = pending_.empty() ? announceTime : announceQueuedTime;
}

void UIViewFeedHUD::Update() {
    if (!Usable()) return;
    double now = Now();
    bool removed = false;
    // Entries whose object was destroyed elsewhere go first, so that a due time below takes a line
    // that is still there.
    std::erase_if(entries_, [&](const Entry& e) {
        if (e.object) return false;
        removed = true;
        return true;
    });
    // Due times are added in order of arrival, so the front is the earliest. With maxEntries 2 and
    // feedShowTime 5, lines A, B and C at 0, 1 and 2 s leave 5, 6 and 7: A is pushed out at 2 s, B
    // goes at 5 and C at 6.
    while (!removalsDue_.empty() && removalsDue_.front() <= now) {
        removalsDue_.pop_front();
        // A line pushed out by PutEntry leaves its due time behind, so one can come up with
        // nothing left to remove.
        if (entries_.empty()) continue;
        if (GameObject* o = entries_.front().object.get()) machine().Destroy(*o);
        entries_.pop_front();
        removed = true;
    }
    if (removed) LayOutEntries();
    // The oldest line fades out as the next removal comes.
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        auto* group = e.object ? e.object->GetComponent<ui::AlphaGroup>() : nullptr;
        if (!group) continue;
        // Only the front entry counts down to the next removal; the others get the full
        // feedShowTime. With a feedFadeTime of 0.5, 0.2 s left gives an alpha of 0.4.
        double left = i == 0 && !removalsDue_.empty() ? removalsDue_.front() - now : feedShowTime;
        group->alpha =
            feedFadeTime > 0 ? static_cast<float>(std::clamp(left / feedFadeTime, 0.0, 1.0)) : 1;
    }
    if (announceShowing_) {
        announceElapsed_ += machine().clock().unscaledDeltaTime();
        if (announceElapsed_ >= announceFor_) ShowNextAnnouncement();
    }
    // The last seconds take the announcement's place at once; its time runs on meanwhile.
    if (GameObject* banner = banner_.get()) {
        GameObject* seconds = UiSystem::FindObject(machine(), secondsLeftPath);
        bool preempted = seconds && seconds->activeInHierarchy();
        // Only the banner's visibility changes, so an announcement with time left comes back once
        // the seconds are gone.
        bool on = announceShowing_ && !preempted;
        if (banner->activeSelf() != on) banner->SetActive(on);
    }
}

}  // namespace quillet
