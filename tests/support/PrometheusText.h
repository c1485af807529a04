/*
 * Checks a metrics page line by line and keeps its types and sample values for lookup. Parse fills
 * a fresh scrape through Read, which stops at the first problem and leaves its reason in the error
 * field. A TYPE line has to come before the samples of its family, because FamilyOf and the later
 * checks depend on the declared type. Histogram buckets are gathered on the way and compared with
 * their count and sum once the whole text has been read.
 */
#pragma once

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quillet::test {

/// A scrape in the Prometheus text format, read strictly: what a scraper would refuse or
/// misread is an error. Samples are kept by their full series name ("name{a=\"b\"}").
struct PrometheusScrape {
    std::map<std::string, std::string> types;  // family -> counter, gauge, histogram, ...
    std::map<std::string, double> samples;
    // Test this before using the maps: after a failure they still hold what was read before it.
    std::string error;  // empty when the text holds

    // The series must be spelled as Read builds it, with the labels in the order of the text.
    std::optional<double> Value(const std::string& series) const {
        auto it = samples.find(series);
        if (it == samples.end()) return std::nullopt;
        return it->second;
    }

    static PrometheusScrape Parse(const std::string& text) {
        PrometheusScrape s;
        s.Read(text);
        return s;
    }

private:
    static bool IsNameStart(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }
    // A digit may stand anywhere but first, so "a1" is a name and "1a" is not.
    static bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
    static bool IsName(const std::string& name) {
        if (name.empty() || !IsNameStart(name[0])) return false;
        for (char c : name)
            if (!IsNameChar(c)) return false;
        return true;
    }
    static std::optional<double> Number(const std::string& text) {
        if (text == "+Inf") return HUGE_VAL;
        if (text == "-Inf") return -HUGE_VAL;
        if (text == "NaN") return NAN;
        if (text.empty()) return std::nullopt;
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // The whole text has to be consumed: "12" is a number, while "12x" leaves the end pointer
        // on the x and is refused.
        if (end != text.c_str() + text.size()) return std::nullopt;
        return value;
    }
    /// The family a sample belongs to: its name, or a histogram's name without the suffix.
    std::string FamilyOf(const std::string& name) const {
        // The suffix is cut only when the shorter name was declared as a histogram or summary.
        // With "wait" declared as a histogram, "wait_count" belongs to "wait"; a gauge declared as
        // "queue_count" remains its own family.
        for (const char* suffix : {"_bucket", "_sum", "_count"}) {
            const std::string sfx = suffix;
            if (name.size() > sfx.size() && name.ends_with(sfx)) {
                const std::string base = name.substr(0, name.size() - sfx.size());
                auto it = types.find(base);
                if (it != types.end() && (it->second == "histogram" || it->second == "summary"))
                    return base;
            }
        }
        return name;
    }

    // Only the first reason is kept. Read casts the result to void so that it can report and
    // return in one statement.
    bool Fail(size_t line, const std::string& why) {
        if (error.empty()) error = "line " + std::to_string(line) + ": " + why;
        return false;
    }

    void Read(const std::string& text) {
        // A missing final newline is how a text cut off in the middle of its last line shows. An
        // empty text passes and yields no samples.
        if (!text.empty() && text.back() != '\n') {
            error = "the text does not end with a newline";
            return;
        }
        std::istringstream in(text);
        std::string line;
        size_t number = 0;
        // Families that already had a HELP line, and families with at least one sample.
        std::set<std::string> helped, sampled;
        std::map<std::string, std::vector<std::pair<double, double>>> buckets;  // family -> (le, n)
        std::string current;  // the family whose samples are being read
        while (std::getline(in, line)) {
            ++number;
            if (line.empty()) continue;
            if (line[0] == '#') {
                std::istringstream words(line);
                std::string hash, keyword, name;
                words >> hash >> keyword >> name;
                if (keyword != "HELP" && keyword != "TYPE") continue;  // a plain comment
                if (!IsName(name)) return void(Fail(number, "bad metric name " + name));
                if (keyword == "HELP") {
                    if (!helped.insert(name).second)
                        return void(Fail(number, "second HELP for " + name));
                    continue;
                }
                std::string type, extra;
                words >> type;
                // A successful read here means a word too many: a TYPE line holds just the name
                // and the type.
                if (words >> extra) return void(Fail(number, "words after the type"));
                static const std::set<std::string> kTypes = {"counter", "gauge", "histogram",
                                                             "summary", "untyped"};
                if (!kTypes.count(type)) return void(Fail(number, "unknown type " + type));
                if (types.count(name)) return void(Fail(number, "second TYPE for " + name));
                if (sampled.count(name))
                    return void(Fail(number, "TYPE after the samples of " + name));
                // The declared name is checked, so "hits" as a counter fails and "hits_total"
                // holds.
                if (type == "counter" && !name.ends_with("_total"))
                    return void(Fail(number, "a counter's name ends with _total: " + name));
                types[name] = type;
                continue;
            }
            // name{label="value",...} value
            size_t at = 0;
            while (at < line.size() && IsNameChar(line[at])) ++at;
            const std::string name = line.substr(0, at);
            if (!IsName(name)) return void(Fail(number, "bad sample name"));
            std::string series = name;
            std::optional<double> le;
            std::set<std::string> labelNames;
            if (at < line.size() && line[at] == '{') {
                series += '{';
                ++at;
                bool first = true;
                while (at < line.size() && line[at] != '}') {
                    if (!first) {
                        if (line[at] != ',') return void(Fail(number, "labels need commas"));
                        ++at;
                    }
                    first = false;
                    // Label names use the metric alphabet without the colon. An empty name is
                    // refused too, so a trailing comma as in {a="1",} fails here.
                    const size_t start = at;
                    while (at < line.size() && IsNameChar(line[at]) && line[at] != ':') ++at;
                    const std::string label = line.substr(start, at - start);
                    if (!IsName(label) || label.starts_with("__"))
                        return void(Fail(number, "bad label name " + label));
                    if (!labelNames.insert(label).second)
                        return void(Fail(number, "label twice: " + label));
                    // At the end of the line fewer than two characters are left to compare, which
                    // counts as a mismatch, not as a read past the end.
                    if (line.compare(at, 2, "=\"") != 0)
                        return void(Fail(number, "a label value is quoted"));
                    at += 2;
                    std::string value;
                    for (; at < line.size() && line[at] != '"'; ++at) {
                        if (line[at] == '\\') {
                            // Stepping over the backslash keeps an escaped quote from ending the
                            // value. A backslash at the very end of the line leaves the loop and
                            // is reported as unterminated.
                            if (++at >= line.size()) break;
                            if (line[at] != '\\' && line[at] != '"' && line[at] != 'n')
                                return void(Fail(number, "bad escape in a label value"));
                        }
                        value += line[at];
                    }
                    if (at >= line.size()) return void(Fail(number, "unterminated label value"));
                    ++at;  // the closing quote
                    if (label == "le") {
                        le = Number(value);
                        if (!le) return void(Fail(number, "le is no number: " + value));
                    }
                    // The key is rebuilt label by label, with a comma before all but the first: x
                    // with a=1 and b=2 becomes x{a="1",b="2"}.
                    series += (series.back() == '{' ? "" : ",") + label + "=\"" + value + "\"";
                }
                if (at >= line.size()) return void(Fail(number, "unterminated labels"));
                ++at;
                series += '}';
            }
            if (at >= line.size() || line[at] != ' ')
                return void(Fail(number, "a space before the value"));
            // One or two words may follow the name: the value and an optional timestamp, which is
            // not kept.
            std::istringstream rest(line.substr(at + 1));
            std::string valueText, timestamp, extra;
            rest >> valueText >> timestamp >> extra;
            if (!extra.empty()) return void(Fail(number, "words after the timestamp"));
            const auto value = Number(valueText);
            if (!value) return void(Fail(number, "bad value " + valueText));
            const std::string family = FamilyOf(name);
            auto type = types.find(family);
            if (type == types.end()) return void(Fail(number, "no TYPE before " + name));
            // The samples of a family must form one block. In the order a, b, a the third sample
            // changes the family back to one already in the sampled set and fails.
            if (family != current) {
                if (sampled.count(family))
                    return void(Fail(number, "the samples of " + family + " are split"));
                current = family;
                sampled.insert(family);
            }
            if (samples.count(series)) return void(Fail(number, "series twice: " + series));
            // NaN needs its own test because it compares false with zero.
            if (type->second == "counter" && (*value < 0 || std::isnan(*value)))
                return void(Fail(number, "a counter below zero"));
            if (type->second == "histogram") {
                if (name.ends_with("_bucket")) {
                    // Buckets are stored in text order, since that order is itself checked after
                    // the loop.
                    if (!le) return void(Fail(number, "a bucket without le"));
                    buckets[family].emplace_back(*le, *value);
                } else if (le) {
                    return void(Fail(number, "le outside a bucket"));
                }
            }
            samples[series] = *value;
        }
        // This waits for the end of the text because _sum and _count may follow the buckets.
        // Counts of 2, 5, 5 for le 0.1, 0.5, +Inf hold when _count is 5; 2, 5, 4 fail as not
        // cumulative.
        for (const auto& [family, list] : buckets) {
            for (size_t i = 1; i < list.size(); ++i) {
                // Equal bounds are refused as well, so the same le cannot appear twice in a list.
                if (list[i].first <= list[i - 1].first)
                    return void(Fail(number, family + ": buckets out of order"));
                if (list[i].second < list[i - 1].second)
                    return void(Fail(number, family + ": buckets are not cumulative"));
            }
            if (list.empty() || !std::isinf(list.back().first))
                return void(Fail(number, family + ": no +Inf bucket"));
            // The lookup uses the bare name, so a _count sample that carries labels is not found
            // here.
            auto count = samples.find(family + "_count");
            if (count == samples.end() || count->second != list.back().second)
                return void(Fail(number, family + ": _count differs from the +Inf bucket"));
            if (!samples.count(family + "_sum")) return void(Fail(number, family + ": no _sum"));
        }
    }
};

}  // namespace quillet::test
