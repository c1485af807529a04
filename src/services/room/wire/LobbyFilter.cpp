/*
 * Turns filter text into a flat array of comparison, AND and OR nodes linked by index, and reads
 * back the equalities a match requires. Parse() runs a one-use parser that holds a single token
 * ahead: Lex() cuts it from the text, and the ParseOr, ParseAnd and ParsePrimary chain consumes it
 * and appends nodes. A failure while lexing or descending leaves its message in error_ and travels
 * up as false or -1 until Run() turns it into a result without a filter.
 */
#include "services/room/wire/LobbyFilter.h"

#include <cctype>
#include <charconv>

#include <fmt/format.h>

namespace quillet::room {
namespace {

enum class TokenKind { End, Name, Number, And, Or, Op, Open, Close };

// The text is a view into the filter text, so a token must not outlive it. The position is a
// zero-based byte offset, and op has meaning only when kind is Op.
struct Token {
    TokenKind kind = TokenKind::End;
    size_t position = 0;
    std::string_view text;
    LobbyFilter::Op op = LobbyFilter::Op::Equal;
};

// The cast is needed because std::isalpha is undefined for negative values other than EOF, which
// bytes above 127 become where char is signed.
bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Only a is raised to upper case, so b must be given in upper case already: "and" matches "AND",
// but not the other way round.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    }
    return true;
}

}  // namespace

// Recursive descent over: or := and (OR and)*; and := primary (AND primary)*;
// primary := '(' or ')' | operand op operand.
class LobbyFilterParser {
public:
    explicit LobbyFilterParser(std::string_view text) : text_(text) {}

    LobbyFilterResult Run() {
        LobbyFilter filter;
        // 512 characters pass and 513 do not. The cap also bounds the recursion over long AND or
        // OR chains, whose trees grow one level deeper to the left with each link.
        if (text_.size() > LobbyFilter::kMaxLength) {
            return Failure(fmt::format("filter of {} characters, at most {}", text_.size(),
                                       LobbyFilter::kMaxLength));
        }
        if (!Advance()) return Failure(error_);
        // Blank text succeeds with root_ still at -1, the filter that matches everything.
        if (current_.kind == TokenKind::End) return {std::move(filter), {}};
        filter_ = &filter;
        const int root = ParseOr(1);
        if (root < 0) return Failure(error_);
        // ParseOr stops at the first token it cannot use, so leftovers such as the second ')' in
        // "(C0 = 1))" are caught here.
        if (current_.kind != TokenKind::End) {
            return Failure(At(current_.position, fmt::format("unexpected '{}' after a complete "
                                                             "condition",
                                                             current_.text)));
        }
        filter.root_ = root;
        filter_ = nullptr;
        return {std::move(filter), {}};
    }

private:
    static LobbyFilterResult Failure(std::string message) { return {std::nullopt, message}; }

    std::string At(size_t position, std::string_view what) const {
        return fmt::format("invalid filter \"{}\" at character {}: {}", text_, position + 1, what);
    }

    // Reads one token at pos_ and moves past it. At the end of the text it succeeds with an End
    // token placed at the text's length, which lets the caller say what it expected there; false
    // means error_ is set.
    bool Lex(Token& token) {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        token = Token{};
        token.position = pos_;
        if (pos_ >= text_.size()) return true;
        const char c = text_[pos_];
        const size_t start = pos_;
        if (IsNameStart(c)) {
            while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
            token.text = text_.substr(start, pos_ - start);
            if (EqualsNoCase(token.text, "AND")) {
                token.kind = TokenKind::And;
            } else if (EqualsNoCase(token.text, "OR")) {
                token.kind = TokenKind::Or;
            } else {
                // Without this check "NOT" would pass as a property name and fail later with a
                // less helpful message. Whole words are compared, so "INDEX" is still a name
                // although it starts with "IN".
                for (std::string_view reserved :
                     {"NOT", "LIKE", "IN", "IS", "NULL", "BETWEEN", "TRUE", "FALSE"}) {
                    if (EqualsNoCase(token.text, reserved)) {
                        error_ = At(start, fmt::format("'{}' is not supported; only comparisons "
                                                       "joined by AND and OR",
                                                       token.text));
                        return false;
                    }
                }
                token.kind = TokenKind::Name;
            }
            return true;
        }
        // A minus belongs to the number only when a digit follows directly: "-5" is one token,
        // while "- 5" ends in the unexpected character error.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '-' && pos_ + 1 < text_.size() &&
             std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
            ++pos_;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
                ++pos_;
            }
            // Refuses "12ab" and "1.5" as a whole; otherwise "12ab" would split into a number and
            // a name.
            if (pos_ < text_.size() && (IsNameChar(text_[pos_]) || text_[pos_] == '.')) {
                error_ = At(start, "only whole numbers are supported");
                return false;
            }
            token.kind = TokenKind::Number;
            token.text = text_.substr(start, pos_ - start);
            return true;
        }
        // Two-character operators are tried before their first characters, or "<=" would come out
        // as "<" followed by "=". substr clamps at the end of the text, so a "<" in last place is
        // compared without reading past it.
        auto two = [&](std::string_view s) { return text_.substr(pos_, 2) == s; };
        token.kind = TokenKind::Op;
        if (two("<>")) {
            token.op = LobbyFilter::Op::NotEqual;
            pos_ += 2;
        } else if (two("<=")) {
            token.op = LobbyFilter::Op::LessEqual;
            pos_ += 2;
        } else if (two(">=")) {
            token.op = LobbyFilter::Op::GreaterEqual;
            pos_ += 2;
        } else if (c == '=') {
            token.op = LobbyFilter::Op::Equal;
            ++pos_;
        } else if (c == '<') {
            token.op = LobbyFilter::Op::Less;
            ++pos_;
        } else if (c == '>') {
            token.op = LobbyFilter::Op::Greater;
            ++pos_;
        } else if (c == '(') {
            token.kind = TokenKind::Open;
            ++pos_;
        } else if (c == ')') {
            token.kind = TokenKind::Close;
            ++pos_;
        } else if (c == '\'' || c == '"') {
            error_ = At(start, "text values are not supported; filters compare integers");
            return false;
        } else {
            error_ = At(start, fmt::format("unexpected character '{}'", c));
            return false;
        }
        token.text = text_.substr(start, pos_ - start);
        return true;
    }

    bool Advance() { return Lex(current_); }

    // Links are indexes because push_back may move the nodes. Children are added before their
    // parent, so in "C0 = 1 AND C1 = 3" the comparisons take 0 and 1, and the AND node takes 2 and
    // becomes the root.
    int Add(LobbyFilter::Node node) {
        filter_->nodes_.push_back(std::move(node));
        return static_cast<int>(filter_->nodes_.size() - 1);
    }

    // Precedence comes from each side being a whole ParseAnd: "a = 1 OR b = 2 AND c = 3" stores
    // the comparisons at 0, 1 and 2, the AND of 1 and 2 at 3, and the OR of 0 and 3 at 4.
    int ParseOr(int depth) {
        int left = ParseAnd(depth);
        while (left >= 0 && current_.kind == TokenKind::Or) {
            if (!Advance()) return -1;
            const int right = ParseAnd(depth);
            if (right < 0) return -1;
            LobbyFilter::Node node;
            node.kind = LobbyFilter::Node::Kind::Or;
            node.left = left;
            node.right = right;
            left = Add(std::move(node));
        }
        return left;
    }

    // The node just built becomes the left side of the next one, so "a = 1 AND b = 2 AND c = 3"
    // groups as (a AND b) AND c and is evaluated in text order.
    int ParseAnd(int depth) {
        int left = ParsePrimary(depth);
        while (left >= 0 && current_.kind == TokenKind::And) {
            if (!Advance()) return -1;
            const int right = ParsePrimary(depth);
            if (right < 0) return -1;
            LobbyFilter::Node node;
            node.kind = LobbyFilter::Node::Kind::And;
            node.left = left;
            node.right = right;
            left = Add(std::move(node));
        }
        return left;
    }

    int ParsePrimary(int depth) {
        if (current_.kind == TokenKind::Open) {
            // Run() starts at depth 1 and each '(' adds one, so 15 nested levels pass and the 16th
            // is refused. This bounds the parser's own recursion.
            if (depth >= LobbyFilter::kMaxDepth) {
                error_ = At(current_.position, "parentheses nested too deep");
                return -1;
            }
            // Kept because current_ moves on, so that the message can point at the parenthesis
            // itself.
            const size_t open = current_.position;
            if (!Advance()) return -1;
            const int inner = ParseOr(depth + 1);
            if (inner < 0) return -1;
            if (current_.kind != TokenKind::Close) {
                error_ = At(open, "'(' is never closed");
                return -1;
            }
            if (!Advance()) return -1;
            // Parentheses add no node of their own; the grouping lives on in the shape of the
            // tree.
            return inner;
        }
        LobbyFilter::Node node;
        if (!ParseOperand(node.lhs)) return -1;
        if (current_.kind != TokenKind::Op) {
            error_ = At(current_.position,
                        current_.kind == TokenKind::End
                            ? "expected a comparison operator (=, <>, <, <=, >, >=) at the end"
                            : fmt::format("expected a comparison operator (=, <>, <, <=, >, >=), "
                                          "found '{}'",
                                          current_.text));
            return -1;
        }
        node.op = current_.op;
        if (!Advance()) return -1;
        if (!ParseOperand(node.rhs)) return -1;
        return Add(std::move(node));
    }

    bool ParseOperand(LobbyFilter::Operand& operand) {
        if (current_.kind == TokenKind::Name) {
            operand.isName = true;
            // Copied, so that the filter does not depend on the caller's text after parsing.
            operand.name = std::string(current_.text);
            return Advance();
        }
        if (current_.kind == TokenKind::Number) {
            int32_t value = 0;
            const char* first = current_.text.data();
            const char* last = first + current_.text.size();
            auto [end, ec] = std::from_chars(first, last, value);
            // 2147483648 is out of range and fails here, while -2147483648 still fits.
            if (ec != std::errc() || end != last) {
                error_ =
                    At(current_.position, fmt::format("{} is not a 32-bit integer", current_.text));
                return false;
            }
            operand.number = value;
            return Advance();
        }
        error_ = At(
            current_.position,
            current_.kind == TokenKind::End
                ? std::string("expected a property name or a number at the end")
                : fmt::format("expected a property name or a number, found '{}'", current_.text));
        return false;
    }

    std::string_view text_;
    size_t pos_ = 0;
    Token current_;
    std::string error_;
    // Points at the local filter in Run(), so Add() may be called only during the descent.
    LobbyFilter* filter_ = nullptr;
};

LobbyFilterResult LobbyFilter::Parse(std::string_view text) {
    return LobbyFilterParser(text).Run();
}

std::vector<std::pair<std::string, int32_t>> LobbyFilter::RequiredEqualities() const {
    std::vector<std::pair<std::string, int32_t>> out;
    if (root_ >= 0) CollectEqualities(root_, out);
    return out;
}

// An OR node is skipped with everything below it, since neither side alone has to hold: "C0 = 1
// AND (C1 = 3 OR C2 = 4)" yields only (C0, 1). Contradictions and duplicates are kept: "C0 = 1 AND
// C0 = 2" yields both pairs.
void LobbyFilter::CollectEqualities(int index,
                                    std::vector<std::pair<std::string, int32_t>>& out) const {
    const Node& n = nodes_[static_cast<size_t>(index)];
    if (n.kind == Node::Kind::And) {
        CollectEqualities(n.left, out);
        CollectEqualities(n.right, out);
    } else if (n.kind == Node::Kind::Compare && n.op == Op::Equal && n.lhs.isName != n.rhs.isName) {
        // Either order gives the same pair: "3 = C1" and "C1 = 3" both become (C1, 3).
        const Operand& name = n.lhs.isName ? n.lhs : n.rhs;
        const Operand& number = n.lhs.isName ? n.rhs : n.lhs;
        out.emplace_back(name.name, number.number);
    }
}

bool LobbyFilter::Compare(Op op, int32_t a, int32_t b) {
    switch (op) {
        case Op::Equal:
            return a == b;
        case Op::NotEqual:
            return a != b;
        case Op::Less:
            return a < b;
        case Op::LessEqual:
            return a <= b;
        case Op::Greater:
            return a > b;
        case Op::GreaterEqual:
            return a >= b;
    }
    return false;
}

}  // namespace quillet::room
