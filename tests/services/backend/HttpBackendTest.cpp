// What only the HTTP client has: threads, TLS, rate limits, unreachable or foreign servers. What
// every client must do is in BackendClientTest.
#include "services/backend/HttpBackend.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "ClientTestSupport.h"
#include "TestCertificate.h"
#include "server/backend/HttpServer.h"

namespace quillet::backend::test {
namespace {

// Each test gets its own server core, queue and, where StartServer is called, a real HTTP server
// on its own thread. Clients are locals of the test body, so they are gone before TearDown stops
// the server they talk to. A reply reaches the test only while it drains the queue, which is why
// the tests wait with DrainUntil instead of reading an Outcome right after a call.
class HttpBackendTest : public ::testing::Test {
protected:
    void StartServer(int callsPerSecond = 0, std::string cert = "", std::string key = "") {
        server = MakeServer(clock);
        ASSERT_TRUE(server);
        backendd::HttpConfig config;
        // Port 0 lets the system pick a free port, so parallel runs do not collide. The real
        // number comes from http->port(), hence Url() is usable only after StartServer.
        config.port = 0;
        config.callsPerSecond = callsPerSecond;
        config.loginsPerMinute = 0;
        config.threads = 4;
        config.tlsCert = cert;
        config.tlsKey = key;
        http = std::make_unique<backendd::HttpServer>(server->core(), config, server->log());
        // Bind runs here and not on the serving thread, so the port is known when StartServer
        // returns. It answers something true on failure.
        ASSERT_FALSE(http->Bind());
        serving = std::thread([this] { http->Serve(); });
    }

    // Every client answers into the fixture's one queue, so a single drain serves them all.
    std::unique_ptr<HttpBackend> Client(const std::string& url, const std::string& caCert = "") {
        HttpBackendConfig config;
        config.baseUrl = url;
        config.caCertFile = caCert;
        config.connectTimeoutSeconds = 2;
        config.readTimeoutSeconds = 5;
        return std::make_unique<HttpBackend>(config, queue);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(http->port()); }

    void TearDown() override {
        // Stop has to come before the join, since the thread sits in Serve until then. Both checks
        // are needed because some tests never start this server, and a std::thread destroyed while
        // joinable terminates the process.
        if (http) http->Stop();
        if (serving.joinable()) serving.join();
    }

    FakeClock clock;
    CallbackQueue queue;
    std::unique_ptr<backendd::InProcessServer> server;
    std::unique_ptr<backendd::HttpServer> http;
    std::thread serving;
};

TEST_F(HttpBackendTest, RepliesArriveOnTheDrainingThreadInRequestOrder) {
    StartServer();
    auto backend = Client(Url());
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::string> order;
    // Cleared by any callback that runs elsewhere and never set again, so one stray reply is
    // enough to fail the test.
    bool onMain = true;
    backend->LoginWithCustomId(
        {"http-player", true, {}},
        [&](const LoginResult&) {
            order.push_back("login");
            onMain &= std::this_thread::get_id() == mainThread;
        },
        nullptr);
    ASSERT_TRUE(DrainUntil(queue, [&] { return order.size() == 1; }));
    EXPECT_TRUE(backend->IsSignedIn());

    Outcome<PurchaseResult> purchase;
    backend->GetUserInventory(
        {},
        [&](const InventoryResult& r) {
            order.push_back("inventory");
            onMain &= std::this_thread::get_id() == mainThread;
            EXPECT_FALSE(r.inventory.empty());
        },
        nullptr);
    // Sent without waiting for the inventory reply, so two requests are under way at once. The
    // price of 1 is the one the server accepts.
    backend->PurchaseItem({"free_coin_bundle", "AD", 1}, purchase.Success(), purchase.Failure());
    ASSERT_TRUE(DrainUntil(queue, [&] { return purchase.done; }));
    EXPECT_TRUE(purchase.result);
    // Only the purchase was waited for, so the inventory entry shows that the earlier request had
    // been answered by then.
    EXPECT_EQ(order, (std::vector<std::string>{"login", "inventory"}));
    EXPECT_TRUE(onMain);
}

TEST_F(HttpBackendTest, WithACertificateTheServerSpeaksHttpsAndTheClientChecksIt) {
    // The process id keeps test processes running side by side out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("quillet-tls-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string cert, key;
    ASSERT_TRUE(WriteSelfSignedCertificate(folder, cert, key));
    StartServer(0, cert, key);
    const std::string url = "https://127.0.0.1:" + std::to_string(http->port());

    // A self-signed certificate is its own issuer, so the server's certificate file doubles as the
    // client's CA file.
    auto trusting = Client(url, cert);
    EXPECT_FALSE(SignIn(*trusting, queue, "tls-player").playerId.empty());
    trusting.reset();

    // A server whose certificate the client cannot verify is no server at all.
    auto wary = Client(url);
    Outcome<LoginResult> login;
    wary->LoginWithCustomId({"tls-player", true, {}}, login.Success(), login.Failure());
    ASSERT_TRUE(DrainUntil(queue, [&] { return login.done; }));
    ASSERT_TRUE(login.error);
    EXPECT_EQ(login.error->kind, ErrorKind::ConnectionFailed);
    // ConnectionFailed is also what an absent server gives, so the text has to show that the TLS
    // check was the cause.
    EXPECT_NE(login.error->message.find("SSL"), std::string::npos) << login.error->message;
    wary.reset();
    std::filesystem::remove_all(folder);
}

TEST_F(HttpBackendTest, ARateLimitedCallSaysWhenToRetry) {
    StartServer(/*callsPerSecond=*/1);
    auto backend = Client(Url());
    SignIn(*backend, queue, "http-player");
    Outcome<InventoryResult> first, second;
    backend->GetUserInventory({}, first.Success(), first.Failure());
    // Sent right behind the first call, with no drain between, so that both fall into the same
    // second and the limit of one refuses this one.
    backend->GetUserInventory({}, second.Success(), second.Failure());
    ASSERT_TRUE(DrainUntil(queue, [&] { return second.done; }));
    EXPECT_TRUE(first.result);
    ASSERT_TRUE(second.error);
    EXPECT_EQ(second.error->kind, ErrorKind::TooManyRequests);
    EXPECT_EQ(second.error->httpStatus, 429);
    ASSERT_TRUE(second.error->retryAfterSeconds);
    EXPECT_GE(*second.error->retryAfterSeconds, 1);
}

TEST_F(HttpBackendTest, NoServerIsAConnectionFailure) {
    // A port that was free a moment ago and has nobody listening.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, so bind picks a free one and getsockname reads it
    // back. The socket never listens, and once it is closed a connect to that port is refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    close(fd);
    auto backend = Client("http://127.0.0.1:" + std::to_string(port));
    Outcome<LoginResult> login;
    backend->LoginWithCustomId({"nobody", true, {}}, login.Success(), login.Failure());
    ASSERT_TRUE(DrainUntil(queue, [&] { return login.done; }));
    ASSERT_TRUE(login.error);
    EXPECT_EQ(login.error->kind, ErrorKind::ConnectionFailed);
    EXPECT_FALSE(backend->IsSignedIn());
}

TEST_F(HttpBackendTest, AnAnswerThatIsNotTheEnvelopeIsMalformed) {
    httplib::Server impostor;
    // The HTTP exchange itself works here, but the body is HTML. The client has to report that as
    // MalformedResponse, not as ConnectionFailed.
    impostor.Post(".*", [](const httplib::Request&, httplib::Response& res) {
        res.status = 502;
        res.set_content("<html>bad gateway</html>", "text/html");
    });
    const int port = impostor.bind_to_any_port("127.0.0.1");
    // This local thread hides the fixture's member of the same name, which stays empty, so the
    // test joins it itself.
    std::thread serving([&] { impostor.listen_after_bind(); });
    auto backend = Client("http://127.0.0.1:" + std::to_string(port));
    Outcome<LoginResult> login;
    backend->LoginWithCustomId({"x", true, {}}, login.Success(), login.Failure());
    ASSERT_TRUE(DrainUntil(queue, [&] { return login.done; }));
    backend.reset();  // closes its kept-alive connection, so the stop need not wait for it
    impostor.stop();
    serving.join();
    ASSERT_TRUE(login.error);
    EXPECT_EQ(login.error->kind, ErrorKind::MalformedResponse);
}

}  // namespace
}  // namespace quillet::backend::test
