#pragma once

#include <string>
#include <string_view>

namespace quillet::roomd {

/// Text a peer sent, made safe for one log line: control characters (C0, DEL and C1), and the
/// backslash that escapes them, are written as escapes, so that a nickname with a newline cannot
/// forge a line of its own.
std::string LogText(std::string_view text);

}  // namespace quillet::roomd
