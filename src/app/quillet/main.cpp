// quillet: the game in a window.
#include "ClientOptions.h"
#include "GameClient.h"

int main(int argc, char** argv) {
    quillet::ClientOptions options;
    if (auto exit = quillet::ParseClientOptions(argc, argv, options)) return *exit;
    quillet::GameClient client(std::move(options));
    return client.Run();
}
