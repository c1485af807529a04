/*
 * Walks the filter's nodes from the root and builds one SQL expression, adding a parameter for
 * each name or number it meets. Parentheses around each node keep the tree's grouping whatever the
 * precedence of AND and OR. The surrounding query shares the params vector, so the values it
 * numbers first must be in it before the call.
 */
#include "server/fleet/FilterSql.h"

namespace quillet::roomd {

namespace {

using Filter = room::LobbyFilter;

const char* OperatorText(Filter::Op op) {
    switch (op) {
        case Filter::Op::Equal:
            return " = ";
        case Filter::Op::NotEqual:
            return " <> ";
        case Filter::Op::Less:
            return " < ";
        case Filter::Op::LessEqual:
            return " <= ";
        case Filter::Op::Greater:
            return " > ";
        case Filter::Op::GreaterEqual:
            return " >= ";
    }
    return " = ";
}

class Writer {
public:
    Writer(const Filter& filter, const std::string& column, std::vector<std::string>& params)
        : filter_(filter), column_(column), params_(params) {}

    std::string Node(int index) {
        const Filter::Node& n = filter_.nodes()[static_cast<size_t>(index)];
        switch (n.kind) {
            case Filter::Node::Kind::And:
                return "(" + Node(n.left) + " AND " + Node(n.right) + ")";
            case Filter::Node::Kind::Or:
                return "(" + Node(n.left) + " OR " + Node(n.right) + ")";
            case Filter::Node::Kind::Compare:
                // A missing property reads as NULL: the comparison is not true, as in memory.
                return "(" + Operand(n.lhs) + OperatorText(n.op) + Operand(n.rhs) + ")";
        }
        return "FALSE";
    }

private:
    std::string Operand(const Filter::Operand& operand) {
        if (operand.isName) {
            // Pushed before the size is read, because PostgreSQL counts from $1: with seven values
            // already there, this name becomes $8. Each operand reads its own number, so it does
            // not matter which side of a comparison is evaluated first.
            params_.push_back(operand.name);
            return "(" + column_ + " ->> $" + std::to_string(params_.size()) + ")::integer";
        }
        params_.push_back(std::to_string(operand.number));
        return "$" + std::to_string(params_.size()) + "::integer";
    }

    // References to Condition's arguments: a Writer must not outlive that call.
    const Filter& filter_;
    const std::string& column_;
    std::vector<std::string>& params_;
};

}  // namespace

std::string FilterSql::Condition(const room::LobbyFilter& filter, const std::string& column,
                                 std::vector<std::string>& params) {
    if (filter.root() < 0) return "TRUE";
    return Writer(filter, column, params).Node(filter.root());
}

}  // namespace quillet::roomd
