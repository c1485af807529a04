// Starts or stops the test run's shared PostgreSQL cluster (the CTest fixture).
// pg_cluster start STATE_DIR [--durable]: writes STATE_DIR/url, or STATE_DIR/skip with the
// reason; --durable flushes every commit (fsync, synchronous_commit and full_page_writes on).
// pg_cluster stop STATE_DIR: stops it and clears STATE_DIR.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "PgCluster.h"
#include "support/MissingPart.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using quillet::backendd::test::PgCluster;
    const bool durable = argc == 4 && std::string(argv[3]) == "--durable";
    if (argc != 3 && !durable) {
        std::cerr << "usage: pg_cluster start|stop STATE_DIR [--durable]\n";
        return 2;
    }
    const std::string command = argv[1];
    const fs::path state = argv[2];
    std::error_code ec;
    if (command == "stop") {
        std::ifstream folder(state / "folder");
        std::string path;
        if (std::getline(folder, path) && !path.empty()) PgCluster::StopAt(path);
        fs::remove_all(state, ec);
        return 0;
    }
    if (command != "start") return 2;
    // A cluster left by an earlier start (a repeated run) is stopped, never orphaned.
    if (std::ifstream previous(state / "folder"); previous) {
        std::string path;
        if (std::getline(previous, path) && !path.empty()) PgCluster::StopAt(path);
    }
    fs::remove_all(state, ec);
    fs::create_directories(state);
    std::string reason;
    auto cluster = PgCluster::Start(reason, durable);
    if (!cluster) {
        std::ofstream(state / "skip") << reason;
        if (quillet::test::EveryPartRequired()) {
            std::cerr << "PostgreSQL is missing, and QUILLET_REQUIRE_ALL=1 requires it: " << reason
                      << "\n";
            return 1;
        }
        std::cout << "PostgreSQL tests will be skipped: " << reason << "\n";
        return 0;  // a machine without PostgreSQL skips those tests; it does not fail the run
    }
    std::ofstream(state / "folder") << cluster->folder().string();
    std::ofstream(state / "url") << cluster->url();
    std::cout << "PostgreSQL cluster at " << cluster->url() << "\n";
    return 0;
}
