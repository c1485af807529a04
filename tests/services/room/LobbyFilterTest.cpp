/*
 * Checks room filters from text to verdict: a string is parsed once, and the parsed filter is then
 * asked about a room's integer properties or about the equalities it demands. The three tests
 * cover evaluation, the equalities every matching room must have, and refusal with a readable
 * error. Each runs a table of filters, so a new rule usually means a new row. A parse yields
 * either a filter or an error text, and the filter must be checked before it is used.
 */
#include <map>

#include <gtest/gtest.h>

#include "services/room/wire/LobbyFilter.h"

namespace quillet::room {
namespace {

// A filter that does not parse is recorded as a test failure and then counts as no match. EXPECT
// is used because ASSERT cannot return from a function with a result. The lookup answers nullopt
// for an absent property, which is how the filter tells it from one that is 0.
bool Matches(const std::string& filter, const std::map<std::string, int32_t, std::less<>>& props) {
    LobbyFilterResult parsed = LobbyFilter::Parse(filter);
    EXPECT_TRUE(parsed.filter) << filter << ": " << parsed.error;
    if (!parsed.filter) return false;
    return parsed.filter->Matches([&](std::string_view key) -> std::optional<int32_t> {
        auto it = props.find(key);
        if (it == props.end()) return std::nullopt;
        return it->second;
    });
}

TEST(LobbyFilterTest, EvaluatesComparisonsWithSqlPrecedence) {
    const std::map<std::string, int32_t, std::less<>> room = {{"C0", 1}, {"C1", 3}, {"C2", -5}};
    struct Case {
        const char* filter;
        bool expected;
    };
    const Case cases[] = {
        {"C0 = 1 AND C1 = 3", true},
        {"C0 = 1 AND C1 = 2", false},
        {"C1 = 3", true},
        {"c0 = 1 and C1 = 3", false},  // names are case-sensitive, keywords are not
        {"C0 = 1 and C1 = 3", true},
        {"C0 <> 1", false},
        {"C0 < 2 AND C0 <= 1 AND C1 > 2 AND C1 >= 3", true},
        {"C2 = -5", true},
        {"-5 = C2", true},
        {"C0 = 2 OR C1 = 3", true},
        {"C0 = 2 OR C1 = 3 AND C2 = 0", false},  // AND binds tighter
        {"(C0 = 2 OR C1 = 3) AND C2 = -5", true},
        {"((C0 = 1))", true},
        {"C9 = 0", false},   // a missing property compares false
        {"C9 <> 0", false},  // ... whatever the operator
        {"C0 = C0", true},
        {"", true},
        {"   ", true},
        {"C0=1AND C1=3", false},  // "1AND" is no number
    };
    for (const auto& c : cases) {
        // This row has to fail in the parser. Matches would report that as a test failure, so it
        // is checked here and skipped.
        if (std::string_view(c.filter) == "C0=1AND C1=3") {
            EXPECT_FALSE(LobbyFilter::Parse(c.filter).filter) << c.filter;
            continue;
        }
        EXPECT_EQ(Matches(c.filter, room), c.expected) << c.filter;
    }
}

TEST(LobbyFilterTest, RequiredEqualitiesAreThoseEveryMatchMustHold) {
    using Pairs = std::vector<std::pair<std::string, int32_t>>;
    struct Case {
        const char* filter;
        Pairs expected;
    };
    // Only a property compared with a number by "=" counts, and only when nothing but AND and
    // parentheses stand above it. In (C0 = 2 OR C0 = 3) AND C1 = 3 neither value of C0 is certain,
    // so just C1 = 3 remains. The pairs are compared in the order they are written.
    const Case cases[] = {
        {"C0 = 1 AND C1 = 3", {{"C0", 1}, {"C1", 3}}},
        {"3 = C1", {{"C1", 3}}},
        {"(C0 = 1 AND C2 > 4) AND C1 = 3", {{"C0", 1}, {"C1", 3}}},
        {"C0 = 1 OR C1 = 3", {}},  // either may hold
        {"C0 = 2 OR C1 = 3 AND C2 = 0", {}},
        {"(C0 = 2 OR C0 = 3) AND C1 = 3", {{"C1", 3}}},
        {"C0 <> 1 AND C1 >= 3", {}},
        {"C0 = C1", {}},
        {"1 = 1", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        LobbyFilterResult parsed = LobbyFilter::Parse(c.filter);
        ASSERT_TRUE(parsed.filter) << c.filter;
        EXPECT_EQ(parsed.filter->RequiredEqualities(), c.expected) << c.filter;
    }
}

TEST(LobbyFilterTest, RefusesAnythingElseWithAClearError) {
    struct Case {
        const char* filter;
        const char* mentions;  // a part of the error message
    };
    const Case cases[] = {
        {"C0 = 'gold'", "text values"},
        {"C0 = \"gold\"", "text values"},
        {"C0 = 1.5", "whole numbers"},
        {"C0 != 1", "unexpected character '!'"},
        {"NOT C0 = 1", "'NOT' is not supported"},
        {"C0 LIKE 1", "'LIKE' is not supported"},
        {"C0 IN (1, 2)", "'IN' is not supported"},
        {"C0 = 1 AND", "at the end"},
        {"C0 = 1 OR OR C1 = 2", "found 'OR'"},
        {"C0 1", "comparison operator"},
        {"C0 =", "at the end"},
        {"(C0 = 1", "never closed"},
        {"C0 = 1)", "unexpected ')'"},
        {"C0 = 1 C1 = 2", "unexpected 'C1'"},
        {"C0 = 99999999999", "not a 32-bit integer"},
        {"C0 = 1; DROP TABLE rooms", "unexpected character ';'"},
        {"C0", "comparison operator"},
        {"= 1", "property name or a number"},
    };
    for (const auto& c : cases) {
        LobbyFilterResult parsed = LobbyFilter::Parse(c.filter);
        EXPECT_FALSE(parsed.filter) << c.filter;
        // Just a fragment is compared, so the wording around it can change freely.
        EXPECT_NE(parsed.error.find(c.mentions), std::string::npos)
            << c.filter << " gave: " << parsed.error;
        EXPECT_NE(parsed.error.find("invalid filter"), std::string::npos) << parsed.error;
    }
    // 40 balanced pairs around a valid comparison leave the depth as the only reason to refuse it.
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "(";
    deep += "C0 = 1";
    for (int i = 0; i < 40; ++i) deep += ")";
    EXPECT_NE(LobbyFilter::Parse(deep).error.find("nested too deep"), std::string::npos);
    // Three blanks are a valid filter in the first test, so here the length alone decides.
    EXPECT_FALSE(LobbyFilter::Parse(std::string(600, ' ')).filter) << "longer than the limit";
}

}  // namespace
}  // namespace quillet::room
