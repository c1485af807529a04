#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "game/match/MatchTypes.h"

namespace quillet {

struct KillFeedLine {
    std::string killerName;
    std::string victimName;
    AttackMethod method = AttackMethod::DEFAULT;
    bool killerIsMine = false, killerIsAlly = false, victimIsMine = false, victimIsAlly = false;
    /// A line that is a plain text (a character leaving), not a kill.
    std::string text;
};

struct KillAnnouncement {
    std::string name;
    bool isMine = false;  // true: the local hero was killed by `name`
};

/// Where the kill feed and the kill/death announcements go. This base keeps what it is given
/// (the headless view, read by tests and the simulator); the in-game HUD shows them.
class KillFeed : public Component {
public:
    virtual void AddLine(const KillFeedLine& line) { lines.push_back(line); }
    virtual void AddAnnouncement(const KillAnnouncement& a) { announcements.push_back(a); }

    std::vector<KillFeedLine> lines;
    std::vector<KillAnnouncement> announcements;
};

}  // namespace quillet
