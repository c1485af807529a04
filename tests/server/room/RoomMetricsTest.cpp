// The room server's scrape text, and the strict reading of the text format the tests use.
#include <gtest/gtest.h>

#include "server/room/RoomMetrics.h"
#include "support/PrometheusText.h"

namespace quillet::roomd {
namespace {

using test::PrometheusScrape;

// Tests the text-format parser first, then leans on it to test the server's metrics. The first
// test gives Parse one valid text and a table of broken ones, so a clean parse can be taken as
// proof of form. The second fills a RoomMetrics by hand, renders it with Text() and reads the
// result back through the same Parse, then looks up single series and counts whole families. The
// tests share no state, and both must see an empty error before they trust a lookup.
TEST(PrometheusScrapeTest, TheCheckRefusesWhatAScraperWouldMisread) {
    // Holds a counter with an escaped quote in a label and a complete histogram: the buckets rise
    // from 1 to 2, and the +Inf bucket equals h_count.
    const std::string good =
        "# HELP a_total A counter.\n# TYPE a_total counter\na_total{x=\"1\",y=\"q\\\"\"} 3\n"
        "# TYPE h histogram\nh_bucket{le=\"0.5\"} 1\nh_bucket{le=\"+Inf\"} 2\nh_sum 1.5\n"
        "h_count 2\n";
    ASSERT_EQ(PrometheusScrape::Parse(good).error, "");
    // The lookup key carries label values unescaped: the text's q\" is found as q".
    EXPECT_EQ(PrometheusScrape::Parse(good).Value("a_total{x=\"1\",y=\"q\"\"}"), 3);
    struct Case {
        const char* text;
        // A fragment searched for inside the error, so the message around it may change but these
        // words must stay.
        const char* why;
    };
    // Each text should break just the rule it names. In the "cumulative" case the buckets fall
    // from 2 to 1, yet +Inf and h_count agree on 1, so the count check can't be what refuses it.
    const Case cases[] = {
        {"# TYPE a_total counter\na_total 1", "newline"},
        {"a 1\n", "no TYPE"},
        {"# TYPE a counter\na 1\n", "_total"},
        {"# TYPE a_total counter\na_total -1\n", "below zero"},
        {"# TYPE a gauge\na{x=1} 1\n", "quoted"},
        {"# TYPE a gauge\na{x=\"1\" 1\n", "commas"},
        {"# TYPE a gauge\na{x=\"1} 1\n", "unterminated"},
        {"# TYPE a gauge\na{x=\"1\",x=\"2\"} 1\n", "twice"},
        {"# TYPE a gauge\na one\n", "bad value"},
        {"# TYPE a gauge\na 1\na 2\n", "series twice"},
        {"# TYPE a gauge\n# TYPE b gauge\na 1\nb 1\na{x=\"2\"} 1\n", "split"},
        {"# TYPE 1a gauge\n", "bad metric name"},
        {"# TYPE a gauge\n# TYPE a gauge\n", "second TYPE"},
        {"# TYPE h histogram\nh_bucket{le=\"1\"} 2\nh_bucket{le=\"+Inf\"} 1\nh_sum 0\nh_count 1\n",
         "cumulative"},
        {"# TYPE h histogram\nh_bucket{le=\"1\"} 1\nh_sum 0\nh_count 1\n", "+Inf"},
        {"# TYPE h histogram\nh_bucket{le=\"+Inf\"} 2\nh_sum 0\nh_count 1\n", "_count differs"},
    };
    for (const Case& c : cases) {
        const std::string error = PrometheusScrape::Parse(c.text).error;
        // A text that is wrongly accepted leaves the error empty, and the fragment is not found in
        // it, so this fails too.
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(RoomMetricsTest, TheScrapeHoldsTheCountersCausesAndCumulativeBuckets) {
    RoomMetrics metrics;
    metrics.stats.rooms = 3;
    metrics.stats.members = 17;
    metrics.stats.peers = 20;
    metrics.stats.messagesIn = 1000;
    metrics.stats.bytesOut = 123456;
    metrics.stats.closedByCause[static_cast<size_t>(room::DisconnectCause::ProtocolError)] = 4;
    metrics.stats.closedByCause[static_cast<size_t>(room::DisconnectCause::MaxCcuReached)] = 2;
    metrics.relayLatency.Observe(0.001, 5);  // on a bound: that bucket holds it
    // The second argument is a number of observations: two more on top of the five make the
    // cumulative 0.005 bucket 7 and add 0.006 to the sum.
    metrics.relayLatency.Observe(0.003, 2);
    // Above the 0.25 bound, so that bucket stays at 7 while +Inf and the count reach 8.
    metrics.relayLatency.Observe(9);
    metrics.tickTime.Observe(0.0002);
    using Request = DirectoryStats::Request;
    using Outcome = DirectoryStats::Outcome;
    metrics.directory.Count(Request::JoinRandom, Outcome::Elsewhere, 0.004);
    metrics.directory.Count(Request::JoinRandom, Outcome::Elsewhere, 0.03);
    // The three durations share one histogram whatever their kind or outcome: 0.004 is within
    // 0.005, 0.03 joins it by 2.5, and 3 shows only in the count.
    metrics.directory.Count(Request::PlaceRoom, Outcome::Failed, 3);
    metrics.directory.seatsGranted = 9;
    metrics.directory.seatsExpired = 1;
    metrics.directory.heartbeatFailures = 2;
    metrics.stats.redirectsSent[static_cast<size_t>(room::JoinKind::ByName)] = 6;
    metrics.stats.redirectsFollowed = 5;

    const std::string text = metrics.Text();
    const PrometheusScrape scrape = PrometheusScrape::Parse(text);
    ASSERT_EQ(scrape.error, "") << text;
    EXPECT_EQ(scrape.types.at("quillet_roomd_rooms"), "gauge");
    EXPECT_EQ(scrape.types.at("quillet_roomd_relay_latency_seconds"), "histogram");
    // The zero entries matter: a series nothing has touched must still be written, as 0, not left
    // out.
    const std::pair<const char*, double> expected[] = {
        {"quillet_roomd_rooms", 3},
        {"quillet_roomd_members", 17},
        {"quillet_roomd_peers", 20},
        {"quillet_roomd_messages_total{direction=\"received\"}", 1000},
        {"quillet_roomd_message_bytes_total{direction=\"sent\"}", 123456},
        {"quillet_roomd_peers_closed_total{cause=\"protocol_error\"}", 4},
        {"quillet_roomd_peers_closed_total{cause=\"concurrent_user_limit_reached\"}", 2},
        {"quillet_roomd_peers_closed_total{cause=\"rate_limited\"}", 0},
        {"quillet_roomd_relay_latency_seconds_bucket{le=\"0.0005\"}", 0},
        {"quillet_roomd_relay_latency_seconds_bucket{le=\"0.001\"}", 5},
        {"quillet_roomd_relay_latency_seconds_bucket{le=\"0.005\"}", 7},
        {"quillet_roomd_relay_latency_seconds_bucket{le=\"0.25\"}", 7},
        {"quillet_roomd_relay_latency_seconds_bucket{le=\"+Inf\"}", 8},
        {"quillet_roomd_relay_latency_seconds_count", 8},
        {"quillet_roomd_relay_latency_seconds_sum", 0.005 + 0.006 + 9},
        {"quillet_roomd_tick_seconds_bucket{le=\"0.00025\"}", 1},
        {"quillet_roomd_directory_requests_total{kind=\"join_random\",outcome=\"elsewhere\"}", 2},
        {"quillet_roomd_directory_requests_total{kind=\"join_random\",outcome=\"here\"}", 0},
        {"quillet_roomd_directory_requests_total{kind=\"place_room\",outcome=\"failed\"}", 1},
        {"quillet_roomd_directory_requests_total{kind=\"find_room\",outcome=\"refused\"}", 0},
        {"quillet_roomd_directory_request_seconds_bucket{le=\"0.005\"}", 1},
        {"quillet_roomd_directory_request_seconds_bucket{le=\"2.5\"}", 2},
        {"quillet_roomd_directory_request_seconds_count", 3},
        {"quillet_roomd_redirects_sent_total{kind=\"join_by_name\"}", 6},
        {"quillet_roomd_redirects_sent_total{kind=\"join_random\"}", 0},
        {"quillet_roomd_redirects_followed_total", 5},
        {"quillet_roomd_seat_reservations_total{event=\"granted\"}", 9},
        {"quillet_roomd_seat_reservations_total{event=\"consumed\"}", 0},
        {"quillet_roomd_seat_reservations_total{event=\"expired\"}", 1},
        {"quillet_roomd_directory_heartbeat_failures_total", 2},
    };
    for (const auto& [series, value] : expected) {
        // Tests presence, not the number, so a series at 0 passes; a missing one stops the test
        // before the dereference below.
        ASSERT_TRUE(scrape.Value(series)) << series << "\n" << text;
        // Tolerates rounding, since the latency sum may be added up in another order than 0.005 +
        // 0.006 + 9.
        EXPECT_DOUBLE_EQ(*scrape.Value(series), value) << series;
    }
    // Every cause the server may close for has its own series, none twice.
    size_t causes = 0;
    for (const auto& [series, value] : scrape.samples)
        causes += series.starts_with("quillet_roomd_peers_closed_total{") ? 1 : 0;
    // One value of the enum has no series, hence the minus one. Two causes sharing a label would
    // already have failed the parse as a repeated series.
    EXPECT_EQ(causes, static_cast<size_t>(room::kDisconnectCauseCount - 1));
    // Every request kind with every outcome, whether it happened or not.
    size_t directorySeries = 0;
    for (const auto& [series, value] : scrape.samples)
        directorySeries += series.starts_with("quillet_roomd_directory_requests_total{") ? 1 : 0;
    // Catches a missing combination that the table above doesn't list.
    EXPECT_EQ(directorySeries, DirectoryStats::kRequests * DirectoryStats::kOutcomes);
}

}  // namespace
}  // namespace quillet::roomd
