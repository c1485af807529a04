#pragma once

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

namespace quillet::test {

/// True when QUILLET_REQUIRE_ALL=1: a test that needs a part of the machine (PostgreSQL, an X
/// server, a font) fails when that part is missing instead of skipping, so a run on a machine
/// that lacks it cannot pass unnoticed. CI sets it; a developer's machine may leave it unset.
inline bool EveryPartRequired() {
    const char* value = std::getenv("QUILLET_REQUIRE_ALL");
    return value != nullptr && std::string_view(value) == "1";
}

}  // namespace quillet::test

/// Skips the current test with the reason, or fails it with the reason when every part is
/// required. Use where GTEST_SKIP() would go (a test body or SetUp()).
#define QUILLET_SKIP_OR_FAIL(reason)                                                        \
    do {                                                                                    \
        if (::quillet::test::EveryPartRequired())                                           \
            GTEST_FAIL() << "missing, and QUILLET_REQUIRE_ALL=1 requires it: " << (reason); \
        else                                                                                \
            GTEST_SKIP() << (reason);                                                       \
    } while (false)
