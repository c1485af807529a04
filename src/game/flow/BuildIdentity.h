#pragma once

#include <string>

namespace quillet {

/// Which build of the game runs: kept in the machine's services by the executables, which know
/// it from the build. A build manifest in the content, where there is one, names it instead.
struct BuildIdentity {
    std::string buildNumber;
};

}  // namespace quillet
