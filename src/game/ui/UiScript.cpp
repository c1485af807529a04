/*
 * Parses a line-based script into commands and plays them against the running machine. Parse
 * checks each line's form up front, so Step can rely on the fields a verb needs. Step is meant to
 * be called again and again: next_ marks the current command and startedAt_ the time it was first
 * tried, so a command that cannot finish yet is tried again on the next call. Once the status is
 * Done or Failed, further calls change nothing.
 */
#include "game/ui/UiScript.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "engine/Machine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiSystem.h"
#include "game/ui/UIPopup.h"

namespace quillet {

namespace {

// Returns a view into the caller's text, which must outlive it. Dropping '\r' lets files with
// Windows line ends parse the same.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool ParseSeconds(std::string_view s, double& out) {
    try {
        size_t used = 0;
        out = std::stod(std::string(s), &used);
        // The whole string must be a number: for "5s" stod uses one of two characters, so it is
        // refused. Text that is no number makes stod throw, which also gives false.
        return used == s.size() && out >= 0;
    } catch (...) {
        return false;
    }
}

bool ObjectShown(GameObject& o) {
    if (o.isDestroyed() || !o.activeInHierarchy()) return false;
    auto* canvas = o.GetComponentInParent<ui::Canvas>();
    // An object under no canvas counts as shown when it is active.
    return !canvas || canvas->shown();
}

}  // namespace

std::optional<UiScript> UiScript::Parse(std::string_view text, std::string* error) {
    UiScript script;
    int lineNo = 0;
    std::istringstream in{std::string(text)};
    std::string raw;
    while (std::getline(in, raw)) {
        ++lineNo;
        // Only whole lines are comments: a friend's name carries a '#'.
        std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#') continue;
        // Only the first space splits, so arguments may hold spaces: "until Popup Canvas/Start
        // Popup" gives the verb "until" and the rest as one name.
        auto space = line.find(' ');
        Command c;
        c.line = lineNo;
        c.verb = std::string(line.substr(0, space));
        std::string_view rest = space == std::string_view::npos ? "" : Trim(line.substr(space));
        auto fail = [&](const std::string& why) {
            if (error) *error = fmt::format("line {}: {}", lineNo, why);
            return std::nullopt;
        };
        if (c.verb == "wait" || c.verb == "timeout") {
            if (!ParseSeconds(rest, c.seconds)) return fail(c.verb + " wants seconds");
        } else if (c.verb == "until" || c.verb == "press" || c.verb == "screenshot") {
            if (rest.empty()) return fail(c.verb + " wants a name");
            c.arg = std::string(rest);
        } else if (c.verb == "type") {
            // The first " = " divides path and text, and later ones belong to the text: "A/B = x =
            // y" gives "A/B" and "x = y".
            auto eq = rest.find(" = ");
            if (eq == std::string_view::npos) return fail("type wants PATH = TEXT");
            c.arg = std::string(Trim(rest.substr(0, eq)));
            c.text = std::string(rest.substr(eq + 3));
        } else if (c.verb == "back" || c.verb == "quit") {
            if (!rest.empty()) return fail(c.verb + " takes nothing");
        } else {
            return fail("unknown command \"" + c.verb + "\"");
        }
        script.commands_.push_back(std::move(c));
    }
    return script;
}

std::optional<UiScript> UiScript::Load(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return std::nullopt;
    }
    std::stringstream all;
    all << in.rdbuf();
    auto script = Parse(all.str(), error);
    if (!script && error) *error = path + ": " + *error;
    return script;
}

GameObject* UiScript::FindShown(Machine& machine, std::string_view name) {
    if (name.find('/') != std::string_view::npos) {
        GameObject* o = ui::UiSystem::FindObject(machine, name);
        return o && ObjectShown(*o) ? o : nullptr;
    }
    // Names need not be unique; hidden objects are passed over and the first shown match wins.
    for (auto& o : machine.scenes().objects())
        if (o->name() == name && ObjectShown(*o)) return o.get();
    return nullptr;
}

bool UiScript::Settled(Machine& machine, std::string_view name) {
    GameObject* o = FindShown(machine, name);
    if (!o) return false;
    auto* popup = o->GetComponent<UIPopup>();
    return !popup || popup->isSettled();
}

UiScript::Status UiScript::Fail(const Command& c, const std::string& reason) {
    status_ = Status::Failed;
    error_ = fmt::format("line {} ({} {}): {}", c.line, c.verb, c.arg, reason);
    return status_;
}

UiScript::Status UiScript::Step(Machine& machine) {
    // Read once, so the commands run in one call share the same time, and one first tried in this
    // call has waited 0 seconds.
    double now = machine.clock().unscaledTime();
    while (status_ == Status::Running) {
        if (next_ >= commands_.size()) return status_ = Status::Done;
        const Command& c = commands_[next_];
        if (!startedAt_) startedAt_ = now;
        double waited = now - *startedAt_;
        bool done = true;
        if (c.verb == "wait") {
            // A "wait 2" first tried at 10.0 finishes in the first call at 12.0 or later.
            done = waited >= c.seconds;
        } else if (c.verb == "timeout") {
            timeout_ = c.seconds;
        } else if (c.verb == "until") {
            done = Settled(machine, c.arg);
            // Checked after the look at the screen, so an object that appears just as time runs
            // out still counts.
            if (!done && waited > timeout_) return Fail(c, "not shown in time");
        } else if (c.verb == "press") {
            GameObject* o = ui::UiSystem::FindObject(machine, c.arg);
            auto* button = o ? o->GetComponent<ui::Button>() : nullptr;
            auto* toggle = o ? o->GetComponent<ui::Toggle>() : nullptr;
            // The popup around the widget matters because a button can be pressable while its
            // popup is still scaling in or already closing.
            auto* popup = o ? o->GetComponentInParent<UIPopup>() : nullptr;
            bool ready = (button && button->CanPress()) ||
                         (toggle && toggle->interactable && ui::UiSystem::Shown(*toggle));
            // A press waits until the popup it is on has finished opening, as a player would.
            if (ready && popup && !popup->isSettled()) ready = false;
            if (ready) {
                machine.log().Info("UiScript: press " + c.arg);
                ui::UiSystem::Press(machine, c.arg);
            } else {
                done = false;
                // The two reasons tell a wrong path from a widget that exists but stayed blocked.
                if (waited > timeout_) return Fail(c, o ? "cannot be pressed" : "no such widget");
            }
        } else if (c.verb == "type") {
            auto* field = ui::UiSystem::Find<ui::InputField>(machine, c.arg);
            // Waits for the field just as `press` waits for its button, up to the same timeout.
            if (field && ui::UiSystem::Shown(*field)) {
                field->SetText(c.text);
                field->EndEdit();
            } else {
                done = false;
                if (waited > timeout_) return Fail(c, "no input field shown");
            }
        } else if (c.verb == "back") {
            machine.input().PressBack();
        } else if (c.verb == "screenshot") {
            std::string why;
            // A picture is not retried: without a callback, or when the callback reports failure,
            // the script fails at once.
            if (!takeScreenshot) return Fail(c, "no window to take a picture of");
            if (!takeScreenshot(c.arg, &why)) return Fail(c, why);
        } else if (c.verb == "quit") {
            quit_ = true;
            // Returns without advancing, so commands after `quit` are not run.
            return status_ = Status::Done;
        }
        // startedAt_ stays set here, so the waiting time goes on counting in the next call; it is
        // cleared only when the command is done.
        if (!done) return status_;
        startedAt_.reset();
        ++next_;
        // One command that changes the screen per frame, so the frame can follow it.
        if (c.verb == "press" || c.verb == "type" || c.verb == "back") return status_;
    }
    return status_;
}

}  // namespace quillet
