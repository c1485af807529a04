#pragma once

#include <string>
#include <string_view>

namespace quillet {

class Machine;

/// What opens a web page outside the game (kept in the machine's services by the executable).
class PageBrowser {
public:
    virtual ~PageBrowser() = default;
    /// Starts opening the address and returns without waiting; false with the reason when it
    /// could not be started.
    virtual bool Open(const std::string& address, std::string* error) = 0;
};

/// Opens the game's pages (store, review, video channel, news link) in the device's browser.
/// Only http and https addresses are opened; without a browser (headless) the address is logged.
/// The addresses are the "pages" settings of content/client/settings.json.
class PageOpen {
public:
    /// Whether the address is an http or https address with a host and nothing unsafe in it.
    static bool IsWebAddress(std::string_view address);
    /// Opens the address; false when it is refused or could not be opened.
    static bool OpenUrl(Machine& machine, const std::string& address);

    static bool OpenMarketPage(Machine& machine);
    static bool OpenAndroid(Machine& machine);
    static bool OpeniOSReview(Machine& machine);
    static bool OpenYoutube(Machine& machine);

    /// The address of a page of the settings; empty when it is not set.
    static std::string PageAddress(Machine& machine, std::string_view page);
};

/// Opens addresses with a desktop program (xdg-open by default): a new process that is not
/// waited for, started without a shell and given the address as its one argument.
class ExternalBrowser final : public PageBrowser {
public:
    explicit ExternalBrowser(std::string program = "xdg-open") : program_(std::move(program)) {}
    bool Open(const std::string& address, std::string* error) override;

private:
    std::string program_;
};

}  // namespace quillet
