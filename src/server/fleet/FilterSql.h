#pragma once

#include <string>
#include <vector>

#include "services/room/wire/LobbyFilter.h"

namespace quillet::roomd {

/// A lobby filter as a SQL condition over a JSON column of integer properties. Property names
/// and numbers travel as parameters; only operators and parentheses are written into the text.
class FilterSql {
public:
    /// The condition ("TRUE" for a filter that matches everything); the parameters it uses are
    /// appended to `params`, numbered after those already there.
    static std::string Condition(const room::LobbyFilter& filter, const std::string& column,
                                 std::vector<std::string>& params);
};

}  // namespace quillet::roomd
