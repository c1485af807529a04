#pragma once

namespace quillet::server {

/// SIGINT/SIGTERM as a flag a server loop polls. Signals are process-wide by nature, so this is
/// the one place that keeps process state: an atomic flag set by the handler.
class StopSignal {
public:
    /// Installs the handlers for SIGINT and SIGTERM (and ignores SIGPIPE).
    static void Install();
    static bool Requested();
    /// Sets the flag from code, as a signal would (tests, admin paths).
    static void Request();
};

}  // namespace quillet::server
