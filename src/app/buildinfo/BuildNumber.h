#pragma once

namespace quillet {

/// The build's number: the source revision it was built from (`git describe`), or "-" when the
/// build did not know it.
const char* BuildNumber();

}  // namespace quillet
