// quillet-backendd: the backend server (accounts, economy, cloud functions, leaderboards), and
// its admin commands.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>

#include "BackendOptions.h"
#include "server/backend/AdminCommands.h"
#include "server/backend/BackendCore.h"
#include "server/backend/HttpServer.h"
#include "server/backend/SqlStore.h"
#include "server/common/ServerLog.h"
#include "server/common/StopSignal.h"

namespace {

using namespace quillet;
using namespace quillet::backendd;

// The values set here are also the defaults that --help prints. An empty store or content means
// that RunServer works out the default itself.
struct ServerOptions {
    HttpConfig http;
    std::string store;
    std::string content;
    std::string titleId = "5EED";
    std::string logLevel = "info";
};

// Shared by all admin subcommands: each fills only the fields it has options for, and the rest
// keep their defaults.
struct AdminOptions {
    std::string store;
    std::string key, value, code, player, currency, name, content;
    std::vector<std::string> items;
    int coins = 0;
    // Stays unset without --uses, which is how an unlimited coupon is told from a counted one.
    std::optional<int> uses;
    long long amount = 0;
};

// Returns a given flag as it is; only an empty one makes DefaultStoreUrl run and create the
// folder. The reason for a failure is printed here, so callers just return 1.
std::optional<std::string> ResolveStore(const std::string& flag) {
    if (!flag.empty()) return flag;
    std::string error;
    auto url = DefaultStoreUrl(error);
    if (!url) std::cerr << "quillet-backendd: " << error << "\n";
    return url;
}

// Starts up in the order flags, store, core, port, and returns at the first step that fails. The
// exit code is 2 for a bad flag value, 1 when starting or serving fails, and 0 after a requested
// stop.
int RunServer(const ServerOptions& options) {
    auto level = server::ParseLogLevel(options.logLevel);
    if (!level) {
        std::cerr << "quillet-backendd: --log-level must be error, warning, info or debug\n";
        return 2;
    }
    if (!IsValidTitleId(options.titleId)) {
        std::cerr << "quillet-backendd: --title-id must be 4 hexadecimal characters\n";
        return 2;
    }
    server::ServerLog log(*level);
    auto storeUrl = ResolveStore(options.store);
    if (!storeUrl) return 1;
    // The thread count is also the number of store connections, so --threads 8 asks for eight of
    // each.
    auto opened = OpenStore(*storeUrl, options.http.threads);
    if (!opened.store) {
        log.Error("quillet-backendd: {}", opened.error->message);
        return 1;
    }
    // Logged in redacted form because a postgresql URL can hold a password.
    log.Info("quillet-backendd: store {}", RedactStoreUrl(*storeUrl));

    CoreConfig config;
    config.titleId = options.titleId;
    config.contentDir =
        options.content.empty() ? DefaultContentDir() : std::filesystem::path(options.content);
    // The store moves into the core here, so `opened` must not be used for it afterwards.
    auto created = BackendCore::Open(std::move(opened.store), std::move(config), log);
    if (auto* error = std::get_if<std::string>(&created)) {
        log.Error("quillet-backendd: {}", *error);
        return 1;
    }
    // Only a reference: `created` owns the core and has to stay in scope until serving has ended.
    // `http` is declared later and is therefore destroyed first.
    auto& core = *std::get<std::unique_ptr<BackendCore>>(created);

    HttpServer http(core, options.http, log);
    // Binding comes before the address is printed, so with --port 0 the line can name the port
    // that was really taken.
    if (auto error = http.Bind()) {
        log.Error("quillet-backendd: {}", *error);
        return 1;
    }
    // Installed before the line below, so that a caller who reads the address and asks for a stop
    // at once is heard.
    server::StopSignal::Install();
    std::printf("listening on %s\n", http.Address().c_str());
    // Stdout is buffered in full when it is a pipe; without the flush a waiting parent process
    // would not see the address.
    std::fflush(stdout);

    std::atomic<bool> served{false};
    // Serve blocks this thread, so another one looks for the stop request every 50 ms and calls
    // Stop from ordinary code, outside any signal handler. It also ends when `served` is set, and
    // then calls Stop on a server that has already returned.
    std::thread watcher([&] {
        while (!served && !server::StopSignal::Requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        http.Stop();
    });
    const bool ok = http.Serve();
    // Must be set before the join: if Serve returned on its own, the watcher would otherwise loop
    // until a stop request came.
    served = true;
    watcher.join();
    log.Info("quillet-backendd: stopped");
    // Reads as (ok || Requested()) ? 0 : 1, so a requested stop counts as success whatever Serve
    // returned.
    return ok || server::StopSignal::Requested() ? 0 : 1;
}

// Invalid UTF-8 in stored text is replaced, where the default handler would throw. Returning the
// exit code lets main write `return Print(...)`.
int Print(const AdminResult& result) {
    std::cout << result.output.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
              << "\n";
    return result.exitCode;
}

}  // namespace

// Declares all flags first, then either runs the server or carries out exactly one admin command
// on an opened store.
int main(int argc, char** argv) {
    CLI::App app{"quillet-backendd: the Quillet backend server"};
    app.set_config("--config", "",
                   "read flags from this file too: one NAME = VALUE line per flag (NAME as the "
                   "flag without its dashes); the command line wins");
    app.allow_config_extras(
        CLI::config_extras_mode::error);  // a misspelt name is no silent default
    ServerOptions server;
    app.add_option("--bind", server.http.bind, "address to listen on")->capture_default_str();
    app.add_option("--port", server.http.port, "port; 0 takes a free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--store", server.store,
                   "sqlite:PATH or postgresql://... (default: sqlite: in the user's data folder)");
    app.add_option("--content", server.content, "the seed and content folder (content/backend)");
    app.add_option("--title-id", server.titleId, "the title id, 4 hexadecimal characters")
        ->capture_default_str();
    app.add_option("--public-url", server.http.publicUrl,
                   "the address content links are built on (default: this server's)");
    app.add_option("--login-rate", server.http.loginsPerMinute,
                   "sign-ins per minute per client address; 0: unlimited")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--call-rate", server.http.callsPerSecond,
                   "calls per second per player; 0: unlimited")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--threads", server.http.threads,
                   "HTTP worker threads (each serves one connection at a time) and store "
                   "connections")
        ->check(CLI::Range(1, 1024))
        ->capture_default_str();
    app.add_option("--request-deadline", server.http.requestDeadlineSeconds,
                   "seconds a connection has for each request's head and body; 0: no limit")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--connections-per-address", server.http.connectionsPerAddress,
                   "open connections one client address may hold; 0: any number")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--trusted-proxy", server.http.trustedProxies,
                   "a proxy's address whose X-Forwarded-For names the client (repeatable); the "
                   "header is read from no one else");
    auto* cert = app.add_option("--tls-cert", server.http.tlsCert, "certificate (PEM) for HTTPS")
                     ->check(CLI::ExistingFile);
    auto* key = app.add_option("--tls-key", server.http.tlsKey, "private key (PEM) for HTTPS")
                    ->check(CLI::ExistingFile);
    // Each needs the other, so a certificate without its key is refused while parsing, and a key
    // without its certificate likewise.
    cert->needs(key);
    key->needs(cert);
    // Has no check here: RunServer parses the level and exits with 2 on an unknown one.
    app.add_option("--log-level", server.logLevel, "error, warning, info or debug")
        ->capture_default_str();

    AdminOptions admin;
    auto* adminCmd = app.add_subcommand("admin", "operate on a store; safe while servers run");
    // Separate from the server's --store: one given before the word "admin" fills server.store,
    // which the admin commands do not read.
    adminCmd->add_option("--store", admin.store, "the store URL (default as for the server)");
    // Asks for exactly one subcommand, as each group below does, so a bare "admin coupon" is a
    // parse error and never gets to the store.
    adminCmd->require_subcommand(1);

    auto* titleData = adminCmd->add_subcommand("title-data", "read or change title data");
    titleData->require_subcommand(1);
    auto* titleSet = titleData->add_subcommand("set", "set KEY to VALUE");
    titleSet->add_option("KEY", admin.key)->required();
    titleSet->add_option("VALUE", admin.value)->required();
    auto* titleGet = titleData->add_subcommand("get", "print one key or all");
    // Not required: without KEY the string stays empty and is passed on below as nullopt, which
    // prints all keys.
    titleGet->add_option("KEY", admin.key);

    auto* coupon = adminCmd->add_subcommand("coupon", "coupons");
    coupon->require_subcommand(1);
    auto* couponAdd = coupon->add_subcommand("add", "add or replace a coupon");
    couponAdd->add_option("CODE", admin.code)->required();
    couponAdd->add_option("--item", admin.items, "a catalog item to give (repeatable)");
    couponAdd->add_option("--coins", admin.coins, "coins to give")->check(CLI::NonNegativeNumber);
    // Zero is refused; unlimited is expressed by leaving the flag out.
    couponAdd->add_option("--uses", admin.uses, "redemptions in all (default: unlimited)")
        ->check(CLI::PositiveNumber);

    auto* grant = adminCmd->add_subcommand("grant", "change a balance (a negative AMOUNT takes)");
    grant->add_option("PLAYER", admin.player, "player id or full display name")->required();
    grant->add_option("CURRENCY", admin.currency, "CO or AD")->required();
    grant->add_option("AMOUNT", admin.amount)->required();

    auto* player = adminCmd->add_subcommand("player", "players");
    player->require_subcommand(1);
    auto* playerShow = player->add_subcommand("show", "print a player");
    playerShow->add_option("PLAYER", admin.player, "player id or full display name")->required();

    auto* statistic = adminCmd->add_subcommand("statistic", "leaderboard statistics");
    statistic->require_subcommand(1);
    auto* statisticReset = statistic->add_subcommand("reset", "start the statistic's next version");
    statisticReset->add_option("NAME", admin.name)->required();

    auto* catalog = adminCmd->add_subcommand("catalog", "the catalog");
    catalog->require_subcommand(1);
    auto* catalogReload = catalog->add_subcommand("reload", "replace it with catalog.json");
    catalogReload->add_option("--content", admin.content, "the content folder");

    // Returns from main here on --help or a parse error, before any store is opened.
    CLI11_PARSE(app, argc, argv);

    // Serving is what happens when no admin command is named.
    if (!adminCmd->parsed()) return RunServer(server);

    auto storeUrl = ResolveStore(admin.store);
    if (!storeUrl) return 1;
    // One connection is enough, since a single command runs and the process ends.
    auto opened = OpenStore(*storeUrl, 1);
    // From here on failures are printed as JSON on stdout like results, unlike ResolveStore's
    // plain line on stderr.
    if (!opened.store) return Print(AdminResult::Error(opened.error->message));
    AdminCommands commands(*opened.store, SystemWallClock());
    // Runs before every command, and its error text ends the process before the store is used
    // further.
    if (auto error = commands.Prepare()) return Print(AdminResult::Error("store: " + *error));

    // Only the innermost subcommands are tested. Exactly one can have been parsed, so the order of
    // these lines does not matter.
    if (titleSet->parsed()) return Print(commands.TitleDataSet(admin.key, admin.value));
    if (titleGet->parsed())
        return Print(
            commands.TitleDataGet(admin.key.empty() ? std::nullopt : std::optional(admin.key)));
    // The braces fill the coupon by position, so code, items, coins and uses must keep this order.
    if (couponAdd->parsed())
        return Print(commands.CouponAdd({admin.code, admin.items, admin.coins, admin.uses}));
    if (grant->parsed()) return Print(commands.Grant(admin.player, admin.currency, admin.amount));
    if (playerShow->parsed()) return Print(commands.PlayerShow(admin.player));
    if (statisticReset->parsed()) return Print(commands.StatisticReset(admin.name));
    if (catalogReload->parsed())
        return Print(commands.CatalogReload(
            admin.content.empty() ? DefaultContentDir() : std::filesystem::path(admin.content)));
    // Reached only by a subcommand that is declared above but has no line here.
    return Print(AdminResult::Error("unknown admin command"));
}
