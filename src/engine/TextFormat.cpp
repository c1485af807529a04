/*
 * Turns brace templates such as "{0:N2}" into text and converts strings between UTF-8 and UTF-16.
 * FormatText scans the template and hands each placeholder to FormatValue, which sorts the
 * argument into text or number and picks a standard one-letter format or a custom pattern for
 * numbers. Fixed-point and custom output is rounded in Decimal, a string of decimal digits, so
 * binary error does not show. Failures come back as a FormatResult with a code and a message, and
 * the first one ends the whole format. The conversions read UTF-8 through one decoder and put
 * U+FFFD in place of malformed input.
 */
#include "engine/TextFormat.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace quillet {

namespace {

FormatResult Fail(FormatError error, std::string message) {
    return FormatResult{{}, error, std::move(message)};
}

FormatResult Ok(std::string text) {
    return FormatResult{std::move(text), FormatError::None, {}};
}

// A number as decimal digits: value = 0.d1d2d3... x 10^exponent. No leading or trailing zero
// digits are kept; empty digits mean zero. Rounding and scaling work on this exactly.
struct Decimal {
    bool negative = false;
    std::string digits;
    // Where the point falls, counted from the first digit: 12.5 is "125" with exponent 2, 0.05 is
    // "5" with exponent -1.
    int exponent = 0;

    // Restores the form described above after an edit. Trailing zeros go without touching the
    // exponent, but each leading zero dropped lowers it by one: "0125" with exponent 3 becomes
    // "125" with exponent 2.
    void Trim() {
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        size_t lead = 0;
        while (lead < digits.size() && digits[lead] == '0') ++lead;
        digits.erase(0, lead);
        exponent -= static_cast<int>(lead);
        // The sign is left as it was, so a negative value rounded to zero still has `negative`
        // set; code that prints a sign must check IsZero too.
        if (digits.empty()) exponent = 0;
    }

    bool IsZero() const { return digits.empty(); }

    /// Rounds half away from zero to `decimals` digits after the point.
    void RoundTo(int decimals) {
        // How many stored digits survive. For 12.345 to 2 decimals, "12345" with exponent 2 keeps
        // 4; the fifth digit, 5, rounds "1234" up to "1235", giving 12.35.
        const long keep = static_cast<long>(exponent) + decimals;
        if (keep >= static_cast<long>(digits.size())) return;
        // The first digit lies at least two places past the last one kept, so the value cannot
        // round up: 0.004 to 1 decimal is zero. A `keep` of exactly 0 must go on, since 0.06 still
        // rounds to 0.1.
        if (keep < 0) {
            digits.clear();
            Trim();
            return;
        }
        const bool up = digits[static_cast<size_t>(keep)] >= '5';
        digits.resize(static_cast<size_t>(keep));
        if (up) {
            // Carries through a run of nines. If they all turn to zero, a new leading 1 is needed
            // and the point moves right: 9.99 to 1 decimal goes from "99" to "100" with exponent
            // 2, which is 10.
            long k = keep - 1;
            while (k >= 0 && digits[static_cast<size_t>(k)] == '9')
                digits[static_cast<size_t>(k--)] = '0';
            if (k < 0) {
                digits.insert(digits.begin(), '1');
                ++exponent;
            } else {
                ++digits[static_cast<size_t>(k)];
            }
        }
        Trim();
    }

    /// The digits before the point; empty when the whole part is zero.
    std::string IntegerDigits() const {
        if (exponent <= 0) return {};
        // substr stops at the stored digits and resize puts back the zeros that Trim removed: "12"
        // with exponent 4 gives "1200".
        std::string out = digits.substr(0, static_cast<size_t>(exponent));
        out.resize(static_cast<size_t>(exponent), '0');
        return out;
    }

    /// The first `count` digits after the point.
    std::string FractionDigits(int count) const {
        std::string out;
        out.reserve(static_cast<size_t>(count));
        for (int j = 0; j < count; ++j) {
            // Negative for zeros between the point and the first digit, and past the end for
            // trimmed ones; both read as '0'. For 0.05 ("5", exponent -1), two digits use indexes
            // -1 and 0 and give "05".
            const long index = static_cast<long>(exponent) + j;
            out += index >= 0 && index < static_cast<long>(digits.size())
                       ? digits[static_cast<size_t>(index)]
                       : '0';
        }
        return out;
    }
};

Decimal FromInteger(std::int64_t v) {
    Decimal d;
    d.negative = v < 0;
    // Through unsigned, so the most negative value has a magnitude too.
    const std::uint64_t magnitude = d.negative ? std::uint64_t{0} - static_cast<std::uint64_t>(v)
                                               : static_cast<std::uint64_t>(v);
    d.digits = std::to_string(magnitude);
    // Taken before Trim, while the length still equals the number of whole digits: 1200 ends as
    // "12" with exponent 4.
    d.exponent = static_cast<int>(d.digits.size());
    d.Trim();
    return d;
}

// Doubles are taken to 15 significant digits before any rounding, so that 1.005 or 0.15 round
// the way a reader expects instead of by their binary neighbours.
Decimal FromDouble(double v) {
    // Callers must deal with NaN and infinities first, as their text has no exponent part to
    // parse.
    Decimal d;
    d.negative = std::signbit(v);
    if (v == 0.0) return d;
    const std::string s = fmt::format("{:.14e}", std::fabs(v));  // "d.dddddddddddddde+XX"
    const size_t e = s.find('e');
    d.digits = s.substr(0, 1) + s.substr(2, e - 2);
    // Scientific form has one digit before the point and Decimal has none, hence the 1 added.
    // 1.005 prints as 1.00500000000000e+00 and becomes "1005" with exponent 1, which rounds to
    // 1.01 at 2 decimals.
    d.exponent = std::atoi(s.c_str() + e + 1) + 1;
    d.Trim();
    return d;
}

// A comma follows a digit when the number of digits still to come is a non-zero multiple of three:
// in "1234567" that is after the 1 and after the 4.
void AppendGrouped(std::string& out, const std::string& digits, bool group) {
    for (size_t i = 0; i < digits.size(); ++i) {
        out += digits[i];
        const size_t remaining = digits.size() - i - 1;
        if (group && remaining > 0 && remaining % 3 == 0) out += ',';
    }
}

std::string NonFinite(double v) {
    // Tested first because NaN compares false with everything and would otherwise come out as
    // "Infinity".
    if (std::isnan(v)) return "NaN";
    return v < 0 ? "-Infinity" : "Infinity";
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "N2" and friends: one letter and at most two digits.
bool IsStandardSpec(std::string_view specifier) {
    // Decided by shape alone: "A00" counts as a standard format and fails there as unknown, rather
    // than being read as a literal followed by two zeros.
    if (specifier.empty() || specifier.size() > 3 || !IsLetter(specifier[0])) return false;
    for (size_t i = 1; i < specifier.size(); ++i)
        if (!IsDigit(specifier[i])) return false;
    return true;
}

// `integer` holds the value when `isInteger` is set, `real` when it is not; the other field is
// just filler.
struct Number {
    bool isInteger;
    bool isWide;  // a 64-bit integer, for the width of hexadecimal negatives
    std::int64_t integer;
    double real;

    Decimal ToDecimal() const { return isInteger ? FromInteger(integer) : FromDouble(real); }
};

std::string FixedPoint(Decimal d, int decimals, bool group) {
    d.RoundTo(decimals);
    std::string out;
    // Checked after rounding, so -0.001 at 2 decimals prints "0.00" and not "-0.00".
    if (d.negative && !d.IsZero()) out += '-';
    std::string whole = d.IntegerDigits();
    if (whole.empty()) whole = "0";
    AppendGrouped(out, whole, group);
    if (decimals > 0) {
        out += '.';
        out += d.FractionDigits(decimals);
    }
    return out;
}

FormatResult FormatStandard(const Number& n, std::string_view specifier) {
    const char kind = specifier[0];
    const bool hasPrecision = specifier.size() > 1;
    // IsStandardSpec lets at most two digits through, so this stays within 0 to 99. The copy gives
    // atoi the terminating null that a string_view lacks.
    const int precision = hasPrecision ? std::atoi(std::string(specifier.substr(1)).c_str()) : 0;
    const bool isNonFinite = !n.isInteger && !std::isfinite(n.real);

    switch (kind) {
        case 'D':
        case 'd': {
            if (!n.isInteger)
                return Fail(FormatError::SpecNeedsInteger,
                            fmt::format("format \"{}\" needs an integer", specifier));
            Decimal d = FromInteger(n.integer);
            std::string digits = d.IsZero() ? "0" : d.IntegerDigits();
            // Precision is the least number of digits, with the sign not counted: "D4" turns -7
            // into "-0007".
            if (static_cast<int>(digits.size()) < precision)
                digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
            return Ok((d.negative ? "-" : "") + digits);
        }
        case 'X':
        case 'x': {
            if (!n.isInteger)
                return Fail(FormatError::SpecNeedsInteger,
                            fmt::format("format \"{}\" needs an integer", specifier));
            // Negative numbers show their two's complement, at the width of their kind.
            const std::uint64_t bits =
                n.isWide ? static_cast<std::uint64_t>(n.integer)
                         : static_cast<std::uint32_t>(static_cast<std::int32_t>(n.integer));
            // The letter's case picks the case of the digits. For -1, "X" gives eight F's from a
            // 32-bit argument and sixteen from a 64-bit one; "X4" pads 255 to "00FF".
            std::string digits =
                kind == 'X' ? fmt::format("{:X}", bits) : fmt::format("{:x}", bits);
            if (static_cast<int>(digits.size()) < precision)
                digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
            return Ok(digits);
        }
        case 'N':
        case 'n':
        case 'F':
        case 'f': {
            if (isNonFinite) return Ok(NonFinite(n.real));
            const bool group = kind == 'N' || kind == 'n';
            // Without a precision two decimals are shown, which is why "N" must be told apart from
            // "N0".
            return Ok(FixedPoint(n.ToDecimal(), hasPrecision ? precision : 2, group));
        }
        case 'G':
        case 'g':
            // Only a bare "G" is accepted; "G3" drops out of the switch and is reported as an
            // unknown format.
            if (!hasPrecision) {
                if (n.isInteger) return Ok(std::to_string(n.integer));
                if (isNonFinite) return Ok(NonFinite(n.real));
                // Gives the shortest text that reads back as the same double, without the 15-digit
                // step that the rounded formats take.
                return Ok(fmt::format("{}", n.real));
            }
            break;
        default:
            break;
    }
    return Fail(FormatError::BadSpec, fmt::format("unknown format \"{}\"", specifier));
}

// A custom numeric pattern such as "#,###0.#" or "000' pts'".
struct Token {
    enum Kind { Zero, Hash, Point, Comma, Literal } kind;
    // Filled for Literal tokens only.
    std::string text;
};

// Works in three passes: split the pattern into tokens, count its places, then write the digits
// into them. The counts must be complete before the number can be rounded or padded. Pattern
// errors are reported before the value is looked at, so they also show for NaN.
FormatResult FormatCustom(const Number& n, std::string_view specifier) {
    auto bad = [&](std::string_view why) {
        return Fail(FormatError::BadSpec, fmt::format("format \"{}\": {}", specifier, why));
    };

    std::vector<Token> tokens;
    bool seenPoint = false;
    for (size_t i = 0; i < specifier.size(); ++i) {
        const char c = specifier[i];
        switch (c) {
            case '0':
                tokens.push_back({Token::Zero, {}});
                break;
            case '#':
                tokens.push_back({Token::Hash, {}});
                break;
            case ',':
                tokens.push_back({Token::Comma, {}});
                break;
            case '.':
                // Only the first point is the decimal point; later ones are dropped.
                if (!seenPoint) tokens.push_back({Token::Point, {}});
                seenPoint = true;
                break;
            case '\\':
                if (i + 1 >= specifier.size()) return bad("'\\' at the end");
                tokens.push_back({Token::Literal, std::string(1, specifier[++i])});
                break;
            case '\'':
            case '"': {
                // Only the same kind of quote closes the text, so single quotes may enclose a
                // double quote. Backslashes have no special meaning inside.
                const size_t close = specifier.find(c, i + 1);
                if (close == std::string_view::npos) return bad("unclosed quote");
                tokens.push_back(
                    {Token::Literal, std::string(specifier.substr(i + 1, close - i - 1))});
                // The loop's own increment then steps past the closing quote.
                i = close;
                break;
            }
            case ';':
                return bad("sections are not supported");
            case '%':
                return bad("percent is not supported");
            case 'E':
            case 'e':
                // An E is plain text unless what follows would make it an exponent.
                if (i + 1 < specifier.size() &&
                    (specifier[i + 1] == '+' || specifier[i + 1] == '-' || specifier[i + 1] == '0'))
                    return bad("exponent notation is not supported");
                tokens.push_back({Token::Literal, std::string(1, c)});
                break;
            default:
                // Goes byte by byte; a multi-byte UTF-8 character becomes several tokens that are
                // written out again in the same order.
                tokens.push_back({Token::Literal, std::string(1, c)});
                break;
        }
    }

    auto isDigit = [](const Token& t) { return t.kind == Token::Zero || t.kind == Token::Hash; };
    // Without a point this stays one past the last token, so every place counts as an integer
    // place.
    size_t pointAt = tokens.size();
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].kind == Token::Point) pointAt = i;

    // For "#,##0.0#" these come to 4 integer places with at least 1 digit shown, and 2 fraction
    // places with at least 1 shown.
    int integerPlaces = 0, minInteger = 0, fractionPlaces = 0, minFraction = 0;
    bool seenZero = false, group = false;
    int scale = 0;  // commas right after the last integer place divide by 1000 each
    for (size_t i = 0; i < pointAt; ++i) {
        const Token& t = tokens[i];
        if (isDigit(t)) {
            ++integerPlaces;
            seenZero = seenZero || t.kind == Token::Zero;
            // Once a zero has been met, later '#' places are mandatory too: "0##" always shows
            // three digits.
            if (seenZero) ++minInteger;
            if (scale > 0) group = true;  // a comma between places groups thousands
            // Commas that turn out to lie between places must not scale, so only those after the
            // last place remain counted. A comma before the first place has no effect.
            scale = 0;
        } else if (t.kind == Token::Comma && integerPlaces > 0) {
            ++scale;
        }
    }
    for (size_t i = pointAt; i < tokens.size(); ++i) {
        if (!isDigit(tokens[i])) continue;
        ++fractionPlaces;
        // The last zero sets the minimum, so in "0.#0" the '#' ahead of it is always shown as
        // well.
        if (tokens[i].kind == Token::Zero) minFraction = fractionPlaces;
    }
    if (integerPlaces + fractionPlaces == 0) return bad("no digit placeholder");

    if (!n.isInteger && !std::isfinite(n.real)) return Ok(NonFinite(n.real));
    Decimal d = n.ToDecimal();
    // Dividing by 1000 is a shift of three places: with "0,,", 1500000 goes from exponent 7 to 1,
    // is 1.5, and rounds to 2. Zero is skipped because its exponent must stay 0.
    if (!d.IsZero()) d.exponent -= 3 * scale;
    d.RoundTo(fractionPlaces);

    std::string whole = d.IntegerDigits();
    // `whole` is empty for values below 1, so "#" shows nothing for zero while "0" pads it to "0".
    if (static_cast<int>(whole.size()) < minInteger)
        whole.insert(0, static_cast<size_t>(minInteger) - whole.size(), '0');
    std::string fraction = d.FractionDigits(fractionPlaces);
    // Drops the zeros that only optional places would show: 1.5 under "0.0##" has fraction "500",
    // cut to "5".
    while (static_cast<int>(fraction.size()) > minFraction && fraction.back() == '0')
        fraction.pop_back();

    std::string out;
    // The sign goes ahead of everything, leading literals included: "'$'0" writes -5 as "-$5".
    if (d.negative && !d.IsZero()) out += '-';
    auto emitWholeDigit = [&](size_t index) {
        out += whole[index];
        const size_t remaining = whole.size() - index - 1;
        if (group && remaining > 0 && remaining % 3 == 0) out += ',';
    };
    // The leftmost integer place also takes every digit that has no place of its own.
    const long excess = static_cast<long>(whole.size()) - integerPlaces;
    int place = 0, fractionPlace = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Token::Literal) {
            out += t.text;
        } else if (t.kind == Token::Point) {
            // With no integer place to carry them, the whole digits are written at the point:
            // ".00" gives "12.50" for 12.5 and ".50" for 0.5.
            if (integerPlaces == 0) AppendGrouped(out, whole, false);
            // The point disappears with its digits: "0.##" writes 3 as "3".
            if (!fraction.empty()) out += '.';
        } else if (isDigit(t) && i < pointAt) {
            if (place == 0)
                for (long k = 0; k < excess; ++k) emitWholeDigit(static_cast<size_t>(k));
            // A negative `excess` leaves the first places blank: 12 under "#,###" has indexes -2,
            // -1, 0 and 1, and only the last two print. 1234 under "0" has an excess of 3, so the
            // single place writes all four digits.
            const long index = place + excess;
            if (index >= 0) emitWholeDigit(static_cast<size_t>(index));
            ++place;
        } else if (isDigit(t)) {
            if (fractionPlace < static_cast<int>(fraction.size())) out += fraction[fractionPlace];
            ++fractionPlace;
        }
    }
    return Ok(out);
}

// Order matters: an empty specifier means "G", then a letter with up to two digits is a standard
// format, and whatever is left, such as "0.00", is a pattern.
FormatResult FormatNumber(const Number& n, std::string_view specifier) {
    if (specifier.empty()) return FormatStandard(n, "G");
    if (IsStandardSpec(specifier)) return FormatStandard(n, specifier);
    return FormatCustom(n, specifier);
}

}  // namespace

std::string_view FormatErrorName(FormatError error) {
    switch (error) {
        case FormatError::None:
            return "none";
        case FormatError::UnclosedPlaceholder:
            return "unclosed placeholder";
        case FormatError::StrayCloseBrace:
            return "stray close brace";
        case FormatError::BadIndex:
            return "bad index";
        case FormatError::IndexOutOfRange:
            return "index out of range";
        case FormatError::BadSpec:
            return "bad format specifier";
        case FormatError::SpecNeedsNumber:
            return "format needs a number";
        case FormatError::SpecNeedsInteger:
            return "format needs an integer";
    }
    // Reached only by a value that matches none of the cases. With no default above, a compiler
    // can warn about an enumerator that was left out.
    return "unknown";
}

FormatResult FormatValue(const FormatArg& arg, std::string_view specifier) {
    if (const auto* text = std::get_if<std::string>(&arg.value)) {
        if (specifier.empty()) return Ok(*text);
        return Fail(FormatError::SpecNeedsNumber,
                    fmt::format("format \"{}\" needs a number, not a text", specifier));
    }
    Number n{};
    if (const auto* i32 = std::get_if<std::int32_t>(&arg.value)) {
        // The value is widened, but `isWide` stays false so that hexadecimal negatives keep 32
        // bits.
        n = {true, false, *i32, 0.0};
    } else if (const auto* i64 = std::get_if<std::int64_t>(&arg.value)) {
        n = {true, true, *i64, 0.0};
    } else {
        // Takes the argument to be a double; std::get throws if it holds another type, so a new
        // kind of argument needs its own branch before this one.
        n = {false, false, 0, std::get<double>(arg.value)};
    }
    return FormatNumber(n, specifier);
}

// One pass from left to right. With 2.25 and 3, "{0:N1} of {{{1}}}" gives "2.3 of {3}". Arguments
// that no placeholder uses are not an error, and text built before a failure is not returned.
FormatResult FormatText(std::string_view format, std::span<const FormatArg> args) {
    auto fail = [&](FormatError error, size_t at, std::string_view detail) {
        return Fail(error, fmt::format("{} at {} in \"{}\"", detail, at, format));
    };

    std::string out;
    out.reserve(format.size());
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c == '}') {
            if (i + 1 < format.size() && format[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            return fail(FormatError::StrayCloseBrace, i, "'}' without '{'");
        }
        if (c != '{') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }

        const size_t open = i;
        // The first '}' ends the placeholder, with no escape for it, so a custom pattern cannot
        // contain a brace even inside quotes.
        const size_t close = format.find('}', open + 1);
        const std::string_view body = close == std::string_view::npos
                                          ? std::string_view{}
                                          : format.substr(open + 1, close - open - 1);
        if (close == std::string_view::npos || body.find('{') != std::string_view::npos)
            return fail(FormatError::UnclosedPlaceholder, open, "'{' without '}'");

        size_t p = 0;
        std::uint64_t index = 0;
        while (p < body.size() && IsDigit(body[p])) {
            // Capped so a long run of digits cannot overflow; any capped value is out of range.
            if (index < 1'000'000'000) index = index * 10 + static_cast<unsigned>(body[p] - '0');
            ++p;
        }
        // Spaces are not skipped: "{ 0}" fails here and "{0 }" fails at the check for ':' below.
        if (p == 0) return fail(FormatError::BadIndex, open, "placeholder without an index");
        std::string_view specifier;
        if (p < body.size()) {
            if (body[p] == ',')
                return fail(FormatError::BadSpec, open, "alignment is not supported");
            if (body[p] != ':') return fail(FormatError::BadIndex, open, "bad placeholder index");
            // Empty for "{0:}", which therefore acts like "{0}".
            specifier = body.substr(p + 1);
        }
        if (index >= args.size())
            return fail(FormatError::IndexOutOfRange, open,
                        fmt::format("index {} with {} argument(s)", index, args.size()));

        FormatResult value = FormatValue(args[static_cast<size_t>(index)], specifier);
        // Keeps the inner error code and adds the placeholder's position and the whole template to
        // the message.
        if (!value.ok()) return fail(value.error, open, value.message);
        out += value.text;
        i = close + 1;
    }
    return Ok(std::move(out));
}

// ---- UTF-8 and UTF-16 ----

namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
    char32_t codePoint;
    // Bytes to step over. It is at least 1 even for invalid input, which is what lets the decoding
    // loops finish.
    size_t length;
    // Tells a malformed sequence from a genuine U+FFFD in the text, which decodes as valid.
    bool valid;
};

// Decodes one scalar value at `at`. An invalid sequence consumes its maximal invalid subpart
// (the longest start of a well-formed sequence, or one byte), as Unicode recommends.
Decoded DecodeOne(std::string_view s, size_t at) {
    const auto b0 = static_cast<unsigned char>(s[at]);
    if (b0 < 0x80) return {b0, 1, true};
    int need = 0;
    char32_t cp = 0;
    // Allowed range of the next byte. Some lead bytes narrow it for the second byte only, and the
    // loop widens it again afterwards.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0Fu;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07u;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        // Stray continuation bytes, 0xC0 and 0xC1 (which could only start overlong forms) and 0xF5
        // upwards.
        return {kReplacement, 1, false};
    }
    size_t j = at + 1;
    for (int k = 0; k < need; ++k, ++j) {
        if (j >= s.size()) return {kReplacement, j - at, false};
        const auto b = static_cast<unsigned char>(s[j]);
        // The offending byte is not counted, so it is decoded afresh: E2 82 41 gives one
        // replacement of length 2 and then 'A'.
        if (b < lo || b > hi) return {kReplacement, j - at, false};
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3Fu);
        lo = 0x80;
        hi = 0xBF;
    }
    return {cp, j - at, true};
}

size_t UnitsOf(char32_t cp) {
    return cp >= 0x10000 ? 2 : 1;
}

// Does not check for surrogates; a caller must replace them first, as FromUtf16 does.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// Equals the size of what ToUtf16 returns for the same input: a malformed sequence counts as one
// unit, a character above U+FFFF as two.
std::size_t Utf16Length(std::string_view utf8) {
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        const Decoded d = DecodeOne(utf8, i);
        units += UnitsOf(d.codePoint);
        i += d.length;
    }
    return units;
}

std::string Utf16Prefix(std::string_view utf8, std::size_t units) {
    std::string out;
    size_t used = 0;
    for (size_t i = 0; i < utf8.size();) {
        const Decoded d = DecodeOne(utf8, i);
        used += UnitsOf(d.codePoint);
        // Stops before a character that does not fit whole, so a surrogate pair is never split:
        // with one unit left, a two-unit character ends the prefix.
        if (used > units) break;
        // Malformed bytes are replaced rather than copied, so the result is well-formed but can
        // take more bytes than the input it covers.
        if (d.valid)
            out.append(utf8.substr(i, d.length));
        else
            AppendUtf8(out, kReplacement);
        i += d.length;
    }
    return out;
}

std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input, since no sequence yields more units than it has bytes.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const Decoded d = DecodeOne(utf8, i);
        if (d.codePoint >= 0x10000) {
            // The 20 bits left are split in halves: U+1F600 leaves 0xF600, giving 0xD83D and
            // 0xDE00.
            const char32_t v = d.codePoint - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(d.codePoint);
        }
        i += d.length;
    }
    return out;
}

std::string FromUtf16(std::u16string_view utf16) {
    std::string out;
    // Just a starting size; a single unit can need three bytes.
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                (static_cast<char32_t>(utf16[i + 1]) - 0xDC00));
            // Steps over the low half, which has already been used.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form, so such input does not survive a
            // round trip.
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace quillet
