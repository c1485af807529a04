// The game client. Until the match, flow and window exist this is a placeholder that builds a
// machine on the game's content and reports what it holds, so that `scripts/run` runs what exists.
#include <cstdio>

#include <CLI/CLI.hpp>

#include "engine/Machine.h"

int main(int argc, char** argv) {
    CLI::App app{"Quillet, an arena action game"};
    std::string contentDir;
    app.add_option("--content", contentDir, "content folder (default: the source tree's)");
    CLI11_PARSE(app, argc, argv);

    quillet::MachineConfig config;
    if (!contentDir.empty()) config.contentRoots = {contentDir};
    quillet::Machine machine(std::move(config));
    machine.Step(0.0);
    std::printf("Quillet: the engine runs (content in %s, %zu languages).\n",
                machine.content().roots().front().string().c_str(),
                machine.localisation().Languages().size());
    std::printf("The match, the lobby and the window are not built yet; see README.md.\n");
    return 0;
}
