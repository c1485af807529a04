// Feeds arbitrary bytes, cut into reads of arbitrary sizes, to the server's HTTP/1.1 reader.
// Nothing may crash or loop; no request comes out with a body past the limit, and reading stops
// at the first error, as the server does.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/backend/HttpRequestReader.h"

namespace {

using namespace quillet::backendd;

/// The input's first byte sets the size of each read; the rest is the connection's bytes.
class FuzzChannel final : public HttpChannel {
public:
    FuzzChannel(const uint8_t* data, size_t size, size_t step)
        : data_(data), size_(size), step_(step) {}
    size_t Read(char* into, size_t size) override {
        const size_t n = std::min({size, step_, size_ - at_});
        std::memcpy(into, data_ + at_, n);
        at_ += n;
        return n;
    }
    bool Write(std::string_view) override { return true; }
    bool Readable(std::chrono::milliseconds) override { return at_ < size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t step_;
    size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzChannel channel(data + 1, size - 1, 1 + data[0] % 64);
    HttpRequestReader::Limits limits;
    limits.maxBody = 1024;
    limits.maxTarget = 256;
    limits.maxHead = 2048;
    HttpRequestReader reader(channel, limits);
    // Every request takes at least one byte: more requests than bytes is a loop.
    for (size_t requests = 0; requests <= size; ++requests) {
        HttpRequest request;
        if (reader.Next(request, nullptr)) return 0;
        if (request.body.size() > limits.maxBody || request.method.empty()) std::abort();
    }
    std::abort();
}
