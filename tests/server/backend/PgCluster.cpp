/*
 * Finds an installed PostgreSQL, builds a throwaway cluster in the temporary folder and gives
 * tests its URL and databases on it. Start runs initdb once and then pg_ctl on a freshly picked
 * port; StopAt works from the folder alone, so a later process can stop what an earlier one
 * started. SharedPostgresUrl looks at the test run's state folder first and falls back to a
 * cluster owned by this process. CreateDatabase and DropDatabase connect to the maintenance
 * database "postgres" of the cluster they are given.
 */
#include "PgCluster.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>

#include <pqxx/pqxx>

#include "ProcessSupport.h"

namespace quillet::backendd::test {

namespace fs = std::filesystem;

namespace {

// Keeps the version folder that sorts last and has an initdb, or returns an empty path. `best`
// holds the bin folder, so its parent is what compares with the next version: after 16, folder 17
// wins.
fs::path PostgresBin() {
    std::error_code ec;
    fs::path best;
    if (!fs::is_directory("/usr/lib/postgresql", ec)) return best;
    for (const auto& version : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (fs::exists(version.path() / "bin" / "initdb") && version.path() > best.parent_path())
            best = version.path() / "bin";
    return best;
}

// Port 0 in the zeroed address makes the kernel choose, and getsockname reads the choice back. The
// socket closes before the server starts, so another process can still take the port; Start
// retries for that reason. A failed bind gives 0.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

/// The command, run as the postgres user when this process is root.
std::vector<std::string> AsClusterUser(std::vector<std::string> command) {
    if (geteuid() != 0) return command;
    // The "--" ends runuser's own options, so flags such as -D reach the PostgreSQL tool.
    std::vector<std::string> wrapped = {"/usr/sbin/runuser", "-u", "postgres", "--"};
    wrapped.insert(wrapped.end(), command.begin(), command.end());
    return wrapped;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::optional<PgCluster> PgCluster::Start(std::string& skipReason, bool durable) {
    const fs::path bin = PostgresBin();
    if (bin.empty()) {
        skipReason = "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb)";
        return std::nullopt;
    }
    // mkdtemp replaces the X's in place, so afterwards `pattern` is the name of the real folder.
    std::string pattern = (fs::temp_directory_path() / "quillet-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        skipReason = "cannot make a temporary folder for PostgreSQL";
        return std::nullopt;
    }
    PgCluster cluster;
    cluster.folder_ = pattern;
    // mkdtemp makes the folder private to root here; without the chown, initdb as postgres could
    // not create anything in it.
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (!user || !fs::exists("/usr/sbin/runuser") ||
            chown(pattern.c_str(), user->pw_uid, user->pw_gid) != 0) {
            skipReason = "running as root without a postgres user to run PostgreSQL as";
            fs::remove_all(cluster.folder_);
            return std::nullopt;
        }
    }
    const fs::path data = cluster.folder_ / "data";
    // The pid keeps test processes that run at once from sharing a log. It lies outside the
    // cluster folder, so each exit below removes it separately.
    const std::string log =
        (fs::temp_directory_path() / ("quillet-pg-" + std::to_string(getpid()) + ".log")).string();
    auto init = Run(AsClusterUser({(bin / "initdb").string(), "-D", data.string(), "-U", "postgres",
                                   "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"}),
                    log);
    if (init.exitCode != 0) {
        // The log has to be read before it is removed.
        skipReason = "initdb failed: " + ReadFile(log);
        fs::remove(log);
        fs::remove_all(cluster.folder_);
        return std::nullopt;
    }
    // Each attempt takes a new port, while the data folder from initdb is reused.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = FreePort();
        const std::string options =
            "-p " + std::to_string(port) + " -k " + cluster.folder_.string() +
            " -c listen_addresses=127.0.0.1 -c max_connections=400" +
            (durable ? " -c fsync=on -c synchronous_commit=on -c full_page_writes=on"
                     : " -c fsync=off");
        // With -w, exit code 0 means the server accepts connections. Without -l the server would
        // inherit the pipe that Run reads, and Run would wait for its end as long as the server
        // lives.
        auto start = Run(AsClusterUser({(bin / "pg_ctl").string(), "-D", data.string(), "-l",
                                        (cluster.folder_ / "server.log").string(), "-o", options,
                                        "-w", "-t", "30", "start"}),
                         log);
        if (start.exitCode == 0) {
            cluster.url_ = "postgresql://postgres@127.0.0.1:" + std::to_string(port);
            fs::remove(log);
            return cluster;
        }
    }
    skipReason = "pg_ctl start failed: " + ReadFile(log) + ReadFile(cluster.folder_ / "server.log");
    fs::remove(log);
    fs::remove_all(cluster.folder_);
    return std::nullopt;
}

// The server must stop before its files go. An immediate stop skips the final checkpoint, which is
// no loss for data about to be deleted. Removal errors are swallowed because a destructor calls
// this.
void PgCluster::StopAt(const fs::path& folder) {
    const fs::path bin = PostgresBin();
    if (!bin.empty() && fs::exists(folder / "data"))
        Run(AsClusterUser({(bin / "pg_ctl").string(), "-D", (folder / "data").string(), "-m",
                           "immediate", "-w", "stop"}));
    std::error_code ec;
    fs::remove_all(folder, ec);
}

namespace {

/// A cluster started by this process, stopped when it exits.
struct OwnCluster {
    std::optional<PgCluster> cluster;
    std::string skipReason;
    ~OwnCluster() {
        if (cluster) PgCluster::StopAt(cluster->folder());
    }
};

// The pqxx constructor throws when it cannot connect. Turning that into false lets a stale "url"
// file lead to a cluster of this process's own.
bool Reachable(const std::string& url) {
    try {
        pqxx::connection connection(url + "/postgres");
        return connection.is_open();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string SharedPostgresUrl(std::string& skipReason) {
    const fs::path state = QUILLET_PG_STATE_DIR;
    if (fs::exists(state / "skip")) {
        skipReason = ReadFile(state / "skip");
        return "";
    }
    if (fs::exists(state / "url")) {
        const std::string url = ReadFile(state / "url");
        if (Reachable(url)) return url;
    }
    static std::mutex mutex;
    static std::unique_ptr<OwnCluster> own;
    std::lock_guard lock(mutex);
    // `own` is set even when Start fails, so later calls repeat the stored reason instead of
    // trying again.
    if (!own) {
        own = std::make_unique<OwnCluster>();
        own->cluster = PgCluster::Start(own->skipReason);  // stopped when the process exits
    }
    skipReason = own->skipReason;
    return own->cluster ? own->cluster->url() : "";
}

std::string CreateDatabase(const std::string& clusterUrl, std::string& error) {
    std::random_device random;
    const std::string name = "quillet_" + std::to_string(getpid()) + "_" + std::to_string(random());
    try {
        pqxx::connection connection(clusterUrl + "/postgres");
        // PostgreSQL refuses CREATE DATABASE inside a transaction block, hence the nontransaction.
        pqxx::nontransaction work(connection);
        work.exec("CREATE DATABASE " + work.quote_name(name));
    } catch (const std::exception& e) {
        error = e.what();
        return "";
    }
    return clusterUrl + "/" + name;
}

// The name is whatever follows the last slash, as CreateDatabase builds it. FORCE ends sessions
// still open on the database, which would otherwise block the drop.
void DropDatabase(const std::string& clusterUrl, const std::string& databaseUrl) {
    const std::string name = databaseUrl.substr(databaseUrl.rfind('/') + 1);
    try {
        pqxx::connection connection(clusterUrl + "/postgres");
        pqxx::nontransaction work(connection);
        work.exec("DROP DATABASE IF EXISTS " + work.quote_name(name) + " WITH (FORCE)");
    } catch (const std::exception&) {
        // The cluster goes away at the end of the run anyway.
    }
}

}  // namespace quillet::backendd::test
