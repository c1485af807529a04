#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillet::backendd::test {

/// A private PostgreSQL cluster for tests: its own data and socket folder, a free loopback
/// port, trust authentication for the local superuser. PostgreSQL refuses to run as root, so
/// under root it runs as the "postgres" user, in a folder that user owns.
class PgCluster {
public:
    /// Starts one; on failure `skipReason` says why PostgreSQL cannot run here. Tests run it
    /// with fsync off; a durable cluster (for benchmarks) flushes every commit as production does.
    static std::optional<PgCluster> Start(std::string& skipReason, bool durable = false);
    /// Stops the cluster that lives in `folder` and removes the folder.
    static void StopAt(const std::filesystem::path& folder);

    const std::string& url() const { return url_; }  ///< without a database name
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::string url_;
};

/// The cluster this test process uses: the one the test run's fixture started (its state
/// folder holds "url", or "skip" with the reason), else one started for this process and
/// stopped when the process ends. Empty with `skipReason` set when PostgreSQL cannot run.
std::string SharedPostgresUrl(std::string& skipReason);

/// A fresh database on the cluster; its URL, or empty with the reason.
std::string CreateDatabase(const std::string& clusterUrl, std::string& error);
void DropDatabase(const std::string& clusterUrl, const std::string& databaseUrl);

}  // namespace quillet::backendd::test
