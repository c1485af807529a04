#pragma once

#include <filesystem>
#include <string>

namespace quillet::backend::test {

/// Writes a self-signed certificate for 127.0.0.1 and its key (PEM) into the folder; false when
/// OpenSSL fails.
bool WriteSelfSignedCertificate(const std::filesystem::path& folder, std::string& certFile,
                                std::string& keyFile);

}  // namespace quillet::backend::test
