#pragma once

namespace quillet {

/// The game asks its executable to end (kept in the machine's services by the executable that
/// honours it; a machine without one only logs the request).
struct QuitRequest {
    bool requested = false;
};

}  // namespace quillet
