#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class GameObject;
class Machine;

/// A small script that plays a player's part on the screen, for the window's tests and for the
/// pictures in the docs. One command a line; a line starting with '#' is a comment:
///   wait S            let S seconds (of the machine's unscaled clock) pass
///   timeout S         how long `until` and `press` wait from now on (default 30)
///   until NAME        wait until the object is shown (and, for a popup, fully open)
///   press PATH        wait until the button (or toggle) at the path can be pressed, then press it
///   type PATH = TEXT  put the text into the input field at the path
///   back              the back key
///   screenshot FILE   a picture of the window now
///   quit              end the run
/// NAME is a path ("Popup Canvas/Start Popup") or the name of any object. A step that cannot be
/// done in time fails the script with the line and the reason.
class UiScript {
public:
    enum class Status { Running, Done, Failed };

    /// Parses the text; none, with the line and reason in `error`, when a line is not a command.
    static std::optional<UiScript> Parse(std::string_view text, std::string* error);
    static std::optional<UiScript> Load(const std::string& path, std::string* error);

    /// Takes the window's picture for `screenshot`; false with the reason when it cannot.
    std::function<bool(const std::string& path, std::string* error)> takeScreenshot;

    /// Runs the commands that can run now (after the machine's frame); Running until the end.
    Status Step(Machine& machine);
    Status status() const { return status_; }
    const std::string& error() const { return error_; }
    /// A `quit` was reached.
    bool quitRequested() const { return quit_; }

    /// The shown object for a NAME (see above), or null.
    static GameObject* FindShown(Machine& machine, std::string_view name);
    /// Shown and, when it is a popup, neither opening nor closing.
    static bool Settled(Machine& machine, std::string_view name);

private:
    struct Command {
        std::string verb;
        std::string arg;
        std::string text;
        double seconds = 0;
        int line = 0;
    };

    Status Fail(const Command& c, const std::string& reason);

    std::vector<Command> commands_;
    size_t next_ = 0;
    double timeout_ = 30;
    std::optional<double> startedAt_;
    Status status_ = Status::Running;
    std::string error_;
    bool quit_ = false;
};

}  // namespace quillet
