/*
 * Opens web pages outside the game. The named page functions read their address from the client
 * settings through PageAddress and hand it to OpenUrl, which checks it and passes it to the
 * machine's PageBrowser service. ExternalBrowser starts a separate program for the address and
 * repeats the check, since it can be called directly.
 */
#include "game/outgame/PageOpen.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/Machine.h"

namespace quillet {

bool PageOpen::IsWebAddress(std::string_view address) {
    std::string_view rest;
    if (address.starts_with("https://"))
        rest = address.substr(8);
    else if (address.starts_with("http://"))
        rest = address.substr(7);
    else
        return false;
    if (rest.empty() || rest.front() == '/' || rest.front() == '.' || rest.size() > 2048)
        return false;
    // The unsigned type matters: as negative chars, bytes above 0x7f would fall under the first
    // test and be refused.
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '`') return false;
    return true;
}

bool PageOpen::OpenUrl(Machine& machine, const std::string& address) {
    Log& log = machine.log();
    if (!IsWebAddress(address)) {
        log.Warning("PageOpen: not a web address, not opened: \"" + address + "\"");
        return false;
    }
    auto* browser = machine.services().Get<PageBrowser>();
    // With no browser service the address is only logged, and the call still counts as a success.
    if (!browser) {
        log.Info("PageOpen: " + address);
        return true;
    }
    std::string error;
    if (!browser->Open(address, &error)) {
        log.Warning("PageOpen: " + address + ": " + error);
        return false;
    }
    log.Info("PageOpen: " + address);
    return true;
}

// Each failure gives an empty string, which OpenUrl then refuses, so the page functions return
// false for a page that is not set.
std::string PageOpen::PageAddress(Machine& machine, std::string_view page) {
    std::string error;
    auto settings = machine.content().ReadJson("client/settings.json", error);
    if (!settings) {
        machine.log().Warning("PageOpen: " + error);
        return {};
    }
    auto pages = settings->find("pages");
    if (pages == settings->end() || !pages->is_object()) return {};
    auto it = pages->find(std::string(page));
    return it != pages->end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool PageOpen::OpenMarketPage(Machine& machine) {
    return OpenUrl(machine, PageAddress(machine, "market"));
}
bool PageOpen::OpenAndroid(Machine& machine) {
    return OpenUrl(machine, PageAddress(machine, "androidReview"));
}
bool PageOpen::OpeniOSReview(Machine& machine) {
    return OpenUrl(machine, PageAddress(machine, "iosReview"));
}
bool PageOpen::OpenYoutube(Machine& machine) {
    return OpenUrl(machine, PageAddress(machine, "youtube"));
}

bool ExternalBrowser::Open(const std::string& address, std::string* error) {
    if (!PageOpen::IsWebAddress(address)) {
        if (error) *error = "not a web address";
        return false;
    }
    // Everything the new process needs is ready before the fork: between fork and exec only
    // calls that are safe in a child of a threaded process are made.
    const char* program = program_.c_str();
    // execvp wants pointers to non-const char but does not change the strings. The address is one
    // argument of its own and passes through no shell.
    char* const argv[] = {const_cast<char*>(program), const_cast<char*>(address.c_str()), nullptr};
    const pid_t child = fork();
    if (child < 0) {
        if (error) *error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (child == 0) {
        // The middle process ends at once, so the browser is never this process's child to
        // wait for.
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            execvp(program, argv);
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // A signal can interrupt the wait, which is then repeated so the middle process is still
    // collected.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The status tells only whether the second fork worked; a failed exec ends the grandchild with
    // 127, which is not seen here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error) *error = "could not start " + program_;
        return false;
    }
    return true;
}

}  // namespace quillet
