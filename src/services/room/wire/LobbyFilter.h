#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::room {

struct LobbyFilterResult;

/// The matchmaking filter of filterable lobbies: comparisons over integer lobby-visible room
/// properties, such as "C0 = 1 AND C1 = 3". Operators =, <>, <, <=, >, >=; AND binds tighter
/// than OR; parentheses group; keywords are case-insensitive; operands are property names or
/// 32-bit integer literals. Anything else is refused with a message that says where and why.
/// A comparison with a missing (or non-integer) property is false.
class LobbyFilter {
public:
    enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

    /// Parses `text`. An empty (or all-blank) text is the filter that matches every room.
    static LobbyFilterResult Parse(std::string_view text);

    bool matchesEverything() const { return root_ < 0; }

    /// `lookup(name)` returns the room's integer lobby-visible property, or none.
    template <typename Lookup>
    bool Matches(const Lookup& lookup) const {
        return root_ < 0 || Eval(root_, lookup);
    }

    /// The comparisons `name = number` (either way round) that every matching room satisfies:
    /// those joined by AND at the top, outside any OR. A lobby looks its candidates up by them.
    std::vector<std::pair<std::string, int32_t>> RequiredEqualities() const;

    static constexpr size_t kMaxLength = 512;
    static constexpr int kMaxDepth = 16;

    /// The parsed filter as a tree, for those that rebuild it in another language (a query).
    struct Operand {
        bool isName = false;
        std::string name;
        int32_t number = 0;
    };
    struct Node {
        enum class Kind { Compare, And, Or } kind = Kind::Compare;
        Op op = Op::Equal;
        Operand lhs, rhs;
        int left = -1, right = -1;
    };
    /// The nodes, the root's index (-1: the filter matches everything).
    const std::vector<Node>& nodes() const { return nodes_; }
    int root() const { return root_; }

private:
    friend class LobbyFilterParser;

    template <typename Lookup>
    bool Eval(int index, const Lookup& lookup) const {
        const Node& n = nodes_[static_cast<size_t>(index)];
        switch (n.kind) {
            case Node::Kind::And:
                return Eval(n.left, lookup) && Eval(n.right, lookup);
            case Node::Kind::Or:
                return Eval(n.left, lookup) || Eval(n.right, lookup);
            case Node::Kind::Compare: {
                std::optional<int32_t> a = Resolve(n.lhs, lookup);
                std::optional<int32_t> b = Resolve(n.rhs, lookup);
                if (!a || !b) return false;
                return Compare(n.op, *a, *b);
            }
        }
        return false;
    }
    template <typename Lookup>
    static std::optional<int32_t> Resolve(const Operand& operand, const Lookup& lookup) {
        if (!operand.isName) return operand.number;
        return lookup(std::string_view(operand.name));
    }
    static bool Compare(Op op, int32_t a, int32_t b);
    void CollectEqualities(int index, std::vector<std::pair<std::string, int32_t>>& out) const;

    std::vector<Node> nodes_;
    int root_ = -1;
};

struct LobbyFilterResult {
    std::optional<LobbyFilter> filter;
    std::string error;  // empty on success
};

}  // namespace quillet::room
