/*
 * Turns the byte stream of one connection into requests. Next waits for input, has ReadHead parse
 * the request line and the headers, then takes the body by its chunked framing or its stated
 * length. They all draw on one buffer, which Fill extends and begin_ marks as consumed up to a
 * point, so whatever lies past a request stays for the next call. Each call has to start exactly
 * where the last request ended, which is why an error is final for the connection.
 */
#include "server/backend/HttpRequestReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quillet::backendd {

namespace {

// The cast matters: tolower is undefined for negative values, which bytes above 127 are where char
// is signed.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A blank is no token character, so a header name with a space before its colon is refused.
bool IsToken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) &&
            std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
            return false;
    return true;
}

/// Whether a comma-separated header value holds the token (in any case).
bool ListHas(std::string_view list, std::string_view token) {
    // Only the list is lowered, so the token must be given in lower case. A missing comma counts
    // as one at the end: "Keep-Alive, close" is cut at 10 and 17, and start = 18 then ends the
    // loop.
    const std::string lower = Lower(list);
    size_t start = 0;
    while (start <= lower.size()) {
        const size_t comma = std::min(lower.find(',', start), lower.size());
        if (Trim(std::string_view(lower).substr(start, comma - start)) == token) return true;
        start = comma + 1;
    }
    return false;
}

}  // namespace

std::string HttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return "";
}

// "close" wins over everything else. Without it HTTP/1.1 keeps the connection by default, while
// HTTP/1.0 has to ask for it.
bool HttpRequest::KeepAlive() const {
    const std::string connection = Header("connection");
    if (ListHas(connection, "close")) return false;
    return minorVersion >= 1 || ListHas(connection, "keep-alive");
}

// Drops consumed bytes before reading: at no cost when nothing is unread, otherwise only once more
// than 64 KiB are consumed, so the unread rest is not moved on each call. Either way begin_
// changes, so callers must not keep absolute positions across a call.
bool HttpRequestReader::Fill() {
    if (begin_ > 0 && begin_ == buffer_.size()) {
        buffer_.clear();
        begin_ = 0;
    } else if (begin_ > 64 * 1024) {
        buffer_.erase(0, begin_);
        begin_ = 0;
    }
    char chunk[16 * 1024];
    const size_t n = channel_.Read(chunk, sizeof chunk);
    if (n == 0) return false;
    buffer_.append(chunk, n);
    return true;
}

std::optional<std::string> HttpRequestReader::Line(size_t limit, bool& tooLong) {
    tooLong = false;
    size_t searched = begin_;
    for (;;) {
        const size_t end = buffer_.find('\n', searched);
        if (end != std::string::npos) {
            if (end - begin_ > limit) {
                tooLong = true;
                return std::nullopt;
            }
            std::string line = buffer_.substr(begin_, end - begin_);
            begin_ = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        // With no line end in sight the wait stops here, so an endless line holds at most the
        // limit plus one 16 KiB chunk of unread bytes.
        if (buffer_.size() - begin_ > limit) {
            tooLong = true;
            return std::nullopt;
        }
        // Bytes already searched are not searched again. With begin_ at 70000 and 70100 bytes held
        // the offset is 100; Fill moves begin_ to 0 and the search resumes at 100.
        searched = buffer_.size();
        const size_t offset = searched - begin_;
        if (!Fill()) return std::nullopt;
        searched = begin_ + offset;  // Fill may have moved the unread bytes to the front
    }
}

std::optional<HttpReadError> HttpRequestReader::ReadHead(HttpRequest& out,
                                                         std::string& transferEncoding,
                                                         std::optional<size_t>& length) {
    bool tooLong = false;
    // Empty lines before a request are allowed (a client's stray line end after a body).
    std::optional<std::string> line;
    for (int blank = 0; blank < 4; ++blank) {
        // The extra 64 bytes leave room for the method, the blanks and the version beside the
        // longest target. A fourth empty line ends the loop and then fails as a bad request.
        line = Line(limits_.maxTarget + 64, tooLong);
        if (!line || !line->empty()) break;
    }
    if (tooLong) return HttpReadError::UriTooLong;
    if (!line) return HttpReadError::Closed;
    // METHOD SP TARGET SP HTTP/1.x
    const size_t first = line->find(' ');
    const size_t last = line->rfind(' ');
    if (first == std::string::npos || last == first) return HttpReadError::BadRequest;
    out.method = line->substr(0, first);
    const std::string target = line->substr(first + 1, last - first - 1);
    const std::string version = line->substr(last + 1);
    if (!IsToken(out.method) || target.empty() || target.find(' ') != std::string::npos)
        return HttpReadError::BadRequest;
    if (version == "HTTP/1.1")
        out.minorVersion = 1;
    else if (version == "HTTP/1.0")
        out.minorVersion = 0;
    else
        return HttpReadError::BadRequest;
    if (target.size() > limits_.maxTarget) return HttpReadError::UriTooLong;
    out.path = target.substr(0, target.find('?'));

    size_t headBytes = line->size();
    for (;;) {
        auto header = Line(limits_.maxHead, tooLong);
        if (!header) return tooLong ? HttpReadError::BadRequest : HttpReadError::Closed;
        if (header->empty()) break;
        // The 2 is the line end that Line took off. The request line is counted as well, so
        // maxHead bounds the whole head and not just one line.
        headBytes += header->size() + 2;
        if (headBytes > limits_.maxHead || out.headers.size() >= limits_.maxHeaders)
            return HttpReadError::BadRequest;
        const size_t colon = header->find(':');
        if (colon == std::string::npos || !IsToken(std::string_view(*header).substr(0, colon)))
            return HttpReadError::BadRequest;  // also a folded line, which starts with a blank
        out.headers.emplace_back(Lower(std::string_view(*header).substr(0, colon)),
                                 std::string(Trim(std::string_view(*header).substr(colon + 1))));
    }

    for (const auto& [name, value] : out.headers) {
        if (name == "transfer-encoding") {
            // Repeated fields are joined, so "chunked" sent twice becomes "chunked,chunked" and
            // fails the check below.
            transferEncoding += (transferEncoding.empty() ? "" : ",") + Lower(value);
        } else if (name == "content-length") {
            size_t stated = 0;
            // For an unsigned type from_chars takes digits only, so a sign, a list such as "5, 5"
            // or a number too big for size_t is refused.
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), stated);
            if (ec != std::errc() || end != value.data() + value.size() || value.empty())
                return HttpReadError::BadRequest;
            // The same length stated twice is accepted; two different ones are not.
            if (length && *length != stated) return HttpReadError::BadRequest;
            length = stated;
        }
    }
    if (!transferEncoding.empty()) {
        // Only chunked is understood, and a body with both framings is refused: the two could
        // disagree about where the next request starts.
        if (Trim(transferEncoding) != "chunked" || length) return HttpReadError::BadRequest;
    }
    return std::nullopt;
}

std::optional<HttpReadError> HttpRequestReader::ReadChunked(HttpRequest& out) {
    bool tooLong = false;
    for (;;) {
        auto sizeLine = Line(1024, tooLong);
        if (!sizeLine) return tooLong ? HttpReadError::BadRequest : HttpReadError::Closed;
        const std::string_view digits =
            Trim(std::string_view(*sizeLine).substr(0, sizeLine->find(';')));
        size_t size = 0;
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
        if (digits.empty() || ec == std::errc::result_out_of_range)
            return HttpReadError::BodyTooLarge;
        if (ec != std::errc() || end != digits.data() + digits.size())
            return HttpReadError::BadRequest;
        if (size == 0) break;
        // Compares with the room left, since a sum of both sizes could wrap around. With a limit
        // of 65536 and 60000 bytes read, 5536 are left and a chunk of 2000 hex (8192) is refused
        // before its data is waited for.
        if (size > limits_.maxBody - std::min(limits_.maxBody, out.body.size()))
            return HttpReadError::BodyTooLarge;
        // The 2 is the line end after the data. The difference is taken anew each round because
        // Fill may move begin_.
        while (buffer_.size() - begin_ < size + 2)
            if (!Fill()) return HttpReadError::Closed;
        out.body.append(buffer_, begin_, size);
        begin_ += size;
        if (buffer_.compare(begin_, 2, "\r\n") != 0) return HttpReadError::BadRequest;
        begin_ += 2;
    }
    // Trailer fields, up to the empty line; their contents are not used.
    for (size_t bytes = 0;;) {
        auto trailer = Line(limits_.maxHead, tooLong);
        if (!trailer) return tooLong ? HttpReadError::BadRequest : HttpReadError::Closed;
        if (trailer->empty()) return std::nullopt;
        // Line bounds one trailer; this sum bounds them all, or short trailers could go on without
        // end.
        bytes += trailer->size();
        if (bytes > limits_.maxHead) return HttpReadError::BadRequest;
    }
}

std::optional<HttpReadError> HttpRequestReader::Next(
    HttpRequest& out, const std::function<void(const HttpRequest&)>& headRead) {
    out = HttpRequest{};
    // Between requests a connection may idle only so long.
    if (!HasPending() && !channel_.Readable(limits_.idle)) return HttpReadError::Closed;
    std::string transferEncoding;
    std::optional<size_t> length;
    if (auto error = ReadHead(out, transferEncoding, length)) return error;
    // Checked before headRead, so a client waiting for "100 Continue" is not asked for a body that
    // would be refused. A chunked body states no total and is checked chunk by chunk.
    if (length && *length > limits_.maxBody) return HttpReadError::BodyTooLarge;
    if (headRead) headRead(out);
    if (!transferEncoding.empty()) return ReadChunked(out);
    // With neither framing the request has no body, and the bytes that follow belong to the next
    // one.
    if (length) {
        while (buffer_.size() - begin_ < *length)
            if (!Fill()) return HttpReadError::Closed;
        out.body.assign(buffer_, begin_, *length);
        begin_ += *length;
    }
    return std::nullopt;
}

}  // namespace quillet::backendd
