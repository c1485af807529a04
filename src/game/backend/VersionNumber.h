#pragma once

#include <array>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

/// An application version of two to four dotted decimal parts ("1.2", "0.10.3.7"). Missing
/// parts count as 0, so "1.2" equals "1.2.0".
class VersionNumber {
public:
    static std::optional<VersionNumber> Parse(std::string_view text);

    std::string ToString() const;

    friend std::strong_ordering operator<=>(const VersionNumber& a, const VersionNumber& b) {
        return a.parts_ <=> b.parts_;
    }
    friend bool operator==(const VersionNumber& a, const VersionNumber& b) {
        return a.parts_ == b.parts_;
    }

private:
    std::array<int, 4> parts_{};
    int count_ = 0;
};

}  // namespace quillet
