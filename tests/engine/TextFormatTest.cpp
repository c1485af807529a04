/*
 * Checks the text formatter and the UTF-16 helpers with tables of inputs and expected outputs.
 * Formatting takes a format string and arguments and returns a result holding either a text or a
 * named error with a message, and one test feeds it random strings to check that this holds for
 * broken input too. The UTF-16 tests count units, cut prefixes and convert both ways, including
 * bytes and surrogates that form no valid character.
 */
#include "engine/TextFormat.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace quillet {
namespace {

struct FormatCase {
    const char* format;
    std::vector<FormatArg> args;
    const char* expected;
};

TEST(TextFormat, FormatsPlaceholdersAndNumbers) {
    // Halves round away from zero: 0.25 gives 0.3 and -2.5 gives -3. 1.005 gives 1.01 although the
    // stored double lies slightly below it. Rounding comes before grouping and sign, so 999.96
    // becomes 1,000 and -0.04 becomes a plain 0. A comma after the last digit place divides by a
    // thousand, so 1234567 shows as 1,235K. The smallest 64-bit integer is included because its
    // magnitude does not fit the signed type, so simply negating it would overflow.
    const std::vector<FormatCase> cases = {
        {"{0}", {42}, "42"},
        {"{1} beats {0}", {"Bob", "Ann"}, "Ann beats Bob"},
        {"{0}/{1}/{0}", {3, 7}, "3/7/3"},
        {"{0:D2}:{1:D2}", {1, 15}, "01:15"},
        {"{0:D2}", {123}, "123"},
        {"{0:D3}", {-5}, "-005"},
        {"{0:#,###0.#}", {12345}, "12,345"},
        {"{0:#,###0.#}", {1234.56}, "1,234.6"},
        {"{0:#,###0.#}", {0}, "0"},
        {"{0:#,###0.#}", {-1234567}, "-1,234,567"},
        {"{0:#,###0.#}", {999.96}, "1,000"},
        {"{0:#,###0.#}", {-0.04}, "0"},
        {"{0:#,###0.#}", {std::int64_t{9876543210}}, "9,876,543,210"},
        {"{0:N0}", {1234567}, "1,234,567"},
        {"{0:N}", {1234.5}, "1,234.50"},
        {"{0:N0}", {std::numeric_limits<std::int64_t>::min()}, "-9,223,372,036,854,775,808"},
        {"{0:F1}", {0.25}, "0.3"},
        {"{0:F2}", {1.005}, "1.01"},
        {"{0:F0}", {-2.5}, "-3"},
        {"{0:X}", {255}, "FF"},
        {"{0:x4}", {255}, "00ff"},
        {"{0:X}", {-1}, "FFFFFFFF"},
        {"{0:#,##0,}K", {1234567}, "1,235K"},
        {"{0:00.00}", {3.14159}, "03.14"},
        {"{0:#.##}", {0.5}, ".5"},
        {"{0:0' pts'}", {12}, "12 pts"},
        {"{0:(###) ###-####}", {std::int64_t{5551234567}}, "(555) 123-4567"},
        {"{0}", {2.5}, "2.5"},
        {"{0:F0}", {std::nan("")}, "NaN"},
        {"{0}", {true}, "True"},
        {"{0} 님", {"안녕"}, "안녕 님"},
        {"{{{0}}}", {7}, "{7}"},
        {"}}{{", {}, "}{"},
        {"{0:}", {5}, "5"},
    };
    for (const FormatCase& c : cases) {
        const FormatResult r = FormatText(c.format, c.args);
        EXPECT_TRUE(r.ok()) << c.format << ": " << r.message;
        EXPECT_EQ(r.text, c.expected) << c.format;
    }
}

struct MalformedCase {
    const char* format;
    std::vector<FormatArg> args;
    FormatError expected;
};

TEST(TextFormat, MalformedFormatsGiveNamedErrors) {
    // The error depends on where reading fails. In "{0}}" the first brace closes the placeholder
    // and the second is stray, whereas "{0{1}}" opens a new one too early. An index too long for
    // any integer type counts as out of range. X refuses 2.0 although it is whole, because the
    // argument's type decides and not its value.
    const std::vector<MalformedCase> cases = {
        {"{0", {1}, FormatError::UnclosedPlaceholder},
        {"tail {", {1}, FormatError::UnclosedPlaceholder},
        {"{0{1}}", {1, 2}, FormatError::UnclosedPlaceholder},
        {"abc}", {}, FormatError::StrayCloseBrace},
        {"{0}}", {1}, FormatError::StrayCloseBrace},
        {"{}", {1}, FormatError::BadIndex},
        {"{x}", {1}, FormatError::BadIndex},
        {"{0 }", {1}, FormatError::BadIndex},
        {"{-1}", {1}, FormatError::BadIndex},
        {"{1}", {1}, FormatError::IndexOutOfRange},
        {"{0}", {}, FormatError::IndexOutOfRange},
        {"{99999999999999999999999}", {1}, FormatError::IndexOutOfRange},
        {"{0:Q}", {1}, FormatError::BadSpec},
        {"{0:G3}", {1}, FormatError::BadSpec},
        {"{0,5}", {1}, FormatError::BadSpec},
        {"{0:abc}", {1}, FormatError::BadSpec},
        {"{0:#;(#)}", {1}, FormatError::BadSpec},
        {"{0:0%}", {1}, FormatError::BadSpec},
        {"{0:0.0E+0}", {1}, FormatError::BadSpec},
        {"{0:0'x}", {1}, FormatError::BadSpec},
        {"{0:0\\}", {1}, FormatError::BadSpec},
        {"{0:D2}", {"text"}, FormatError::SpecNeedsNumber},
        {"{0:#,###0.#}", {"12345"}, FormatError::SpecNeedsNumber},
        {"{0:D2}", {1.5}, FormatError::SpecNeedsInteger},
        {"{0:X}", {2.0}, FormatError::SpecNeedsInteger},
    };
    for (const MalformedCase& c : cases) {
        const FormatResult r = FormatText(c.format, c.args);
        EXPECT_EQ(r.error, c.expected) << c.format << " gave " << FormatErrorName(r.error);
        // A failed format yields no partial text, and its message quotes the format string so the
        // faulty one can be found.
        EXPECT_TRUE(r.text.empty()) << c.format;
        EXPECT_NE(r.message.find(c.format), std::string::npos) << r.message;
    }
}

// Whatever the format string, the result is a text or a named error, never a crash or a read
// past either input (run under the sanitizers to see the latter).
TEST(TextFormat, ArbitraryFormatsNeverMisbehave) {
    // Made mostly of characters that mean something in a format, so that short random strings
    // often reach the placeholder and spec parsing. The digits allow indexes inside the three
    // arguments, such as 0 and 2, and outside them, such as 9.
    const std::string alphabet = "{}:#0,.;'\\D2N9xE+-%a ";
    const std::vector<FormatArg> args = {12345, -0.5, "t"};
    // The fixed seed gives the same 3000 strings on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 0 to 11, so the empty format is covered as well.
        std::string format(rng() % 12, ' ');
        for (char& c : format) c = alphabet[rng() % alphabet.size()];
        const FormatResult r = FormatText(format, args);
        if (r.ok()) {
            EXPECT_TRUE(r.message.empty()) << format;
        } else {
            EXPECT_TRUE(r.text.empty()) << format;
            EXPECT_FALSE(r.message.empty()) << format;
        }
    }
}

TEST(TextFormat, CountsUtf16Units) {
    // Characters beyond U+FFFF take two units, so "a😀b" counts 1 + 2 + 1 = 4. A sequence cut off
    // at the end counts as one unit however many of its bytes are there, while each byte of an
    // encoded surrogate counts by itself.
    const std::vector<std::pair<std::string, size_t>> cases = {
        {"", 0},
        {"hello", 5},
        {"안녕하세요", 5},
        {"中文", 2},
        {"😀", 2},
        {"a😀b", 4},
        {"\xff", 1},          // a stray byte
        {"\xe2\x82", 1},      // a cut-off three-byte sequence
        {"\xed\xa0\x80", 3},  // an encoded surrogate is three bad bytes
        {"\xf0\x9f\x98", 1},  // an emoji without its last byte
    };
    for (const auto& [text, units] : cases) {
        EXPECT_EQ(Utf16Length(text), units) << text;
        // The count must match what the conversion really produces, for malformed bytes as well.
        EXPECT_EQ(ToUtf16(text).size(), units) << text;
    }
}

TEST(TextFormat, Utf16PrefixNeverSplitsACharacter) {
    struct Case {
        std::string text;
        size_t units;
        std::string expected;
    };
    // The limit is in UTF-16 units, and a character that does not fit whole is left out. Bad input
    // comes back as U+FFFD, one unit each, so a stray byte before "ab" cut to 2 units gives that
    // mark and "a". The literals are split because a hex escape would otherwise take in the "a"
    // and "b" as further digits.
    const std::vector<Case> cases = {
        {"a😀b", 1, "a"},
        {"a😀b", 2, "a"},  // the emoji's first half alone would be no character
        {"a😀b", 3, "a😀"},
        {"안녕하세요", 2, "안녕"},
        {"abc", 10, "abc"},
        {"abc", 0, ""},
        {"\xff"
         "ab",
         2,
         "\xEF\xBF\xBD"
         "a"},
        {"ab\xe2\x82", 3, "ab\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf16Prefix(c.text, c.units), c.expected) << c.text;
}

TEST(TextFormat, Utf16RoundTripsAndRepairsLoneSurrogates) {
    const std::string text = "a😀안中";
    const std::u16string units = ToUtf16(text);
    EXPECT_EQ(units, u"a😀안中");
    EXPECT_EQ(FromUtf16(units), text);
    // A high surrogate with no low one after it becomes U+FFFD and the following "x" is kept. A
    // low surrogate on its own is replaced in the same way.
    EXPECT_EQ(FromUtf16(u"\xD800x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(FromUtf16(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quillet
