/*
 * Keeps integer and text preferences in one JSON file, read on construction and written by Save,
 * which the destructor also calls. A save goes to a temporary file that is then renamed over the
 * real one, so an interrupted save leaves the previous file whole. Loading ends in a state that
 * later steers Save: a damaged file is moved aside and saving goes on, but a file that could be
 * neither read nor moved blocks saving, so it is not overwritten.
 */
#include "engine/JsonFilePrefs.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace quillet {

namespace fs = std::filesystem;

namespace {

// A preferences file holds a few dozen values; a huge one is damage, not data.
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;
// Bounds the search for a free ".corrupt-N" name; once all are taken, the damaged file stays in
// place and saving is blocked.
constexpr int kMaxCorruptCopies = 1000;

std::string Errno() {
    return std::strerror(errno);
}

// Parses the file's text; nullopt (with the reason) when it is not an object of ints and texts.
std::optional<MemoryPrefs::Entries> Parse(const std::string& text, std::string& why) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        why = e.what();
        return std::nullopt;
    }
    if (!doc.is_object()) {
        why = "not a JSON object";
        return std::nullopt;
    }
    MemoryPrefs::Entries entries;
    // One unsuitable value refuses the whole file, so entries are not dropped silently. Integers
    // are range-checked before get, which would narrow them without an error: 2147483648 is
    // refused, and so is 3.0, which parses as a float.
    for (const auto& [key, value] : doc.items()) {
        if (value.is_string()) {
            entries.emplace(key, value.get<std::string>());
        } else if (value.is_number_integer() && value >= std::numeric_limits<std::int32_t>::min() &&
                   value <= std::numeric_limits<std::int32_t>::max()) {
            entries.emplace(key, value.get<std::int32_t>());
        } else {
            why = "the value of \"" + key + "\" is neither a 32-bit int nor a text";
            return std::nullopt;
        }
    }
    return entries;
}

// write may take fewer bytes than asked: if 60 of 100 go out, the next round sends the other 40
// from offset 60. A signal interruption is retried; on other errors errno is left for the caller.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

JsonFilePrefs::JsonFilePrefs(fs::path file, Log& log) : file_(std::move(file)), log_(log) {
    Load();
}

// A destructor has no result to return, so a failed last save can only be logged.
JsonFilePrefs::~JsonFilePrefs() {
    const PrefsResult r = Save();
    if (!r.ok()) log_.Errorf("JsonFilePrefs.Save: {}", r.message);
}

fs::path JsonFilePrefs::TempFile() const {
    // Appending to the full name keeps the temporary file in the same folder, and rename replaces
    // a file atomically only within one file system.
    fs::path temp = file_;
    temp += ".tmp";
    return temp;
}

void JsonFilePrefs::Load() {
    std::error_code ec;
    // A temporary file left behind is a save that never reached its rename: the file itself
    // still holds the last complete save.
    if (fs::remove(TempFile(), ec))
        log_.Infof("JsonFilePrefs.Load: removed the unfinished save {}", TempFile().string());

    const fs::file_status status = fs::status(file_, ec);
    // Tested before ec, which a missing file may set as well: a first run must count as Fresh, not
    // as Unavailable, which would block saving.
    if (status.type() == fs::file_type::not_found) {
        loadState_ = PrefsLoadState::Fresh;
        return;
    }
    if (ec || status.type() != fs::file_type::regular) {
        log_.Errorf("JsonFilePrefs.Load: {} is not a readable file; starting from defaults",
                    file_.string());
        loadState_ = PrefsLoadState::Unavailable;
        return;
    }

    const std::uintmax_t size = fs::file_size(file_, ec);
    if (ec) return MoveAside("its size cannot be read: " + ec.message());
    // Checked before the text is read into memory; a file of exactly the limit still passes.
    if (size > kMaxFileBytes) return MoveAside(fmt::format("{} bytes is too large", size));
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // An empty file gets past this check and is then refused by Parse, so it is moved aside too.
    if (!in) return MoveAside("it cannot be read");

    std::string why;
    std::optional<Entries> entries = Parse(text.str(), why);
    if (!entries) return MoveAside(why);
    ReplaceAll(std::move(*entries));
    loadState_ = PrefsLoadState::Loaded;
}

void JsonFilePrefs::MoveAside(std::string_view why) {
    loadState_ = PrefsLoadState::RecoveredCorrupt;
    std::error_code ec;
    for (int n = 1; n <= kMaxCorruptCopies; ++n) {
        fs::path aside = file_;
        aside += fmt::format(".corrupt-{}", n);
        // Skips names in use, as rename would replace an earlier copy: with .corrupt-1 and
        // .corrupt-2 present, the file becomes .corrupt-3.
        if (fs::exists(aside, ec)) continue;
        fs::rename(file_, aside, ec);
        if (ec) break;
        movedAside_ = aside;
        log_.Warningf("JsonFilePrefs.Load: {} is corrupt ({}); moved to {}, starting from defaults",
                      file_.string(), why, aside.string());
        return;
    }
    // Without a copy aside, a save would overwrite what may still be recoverable by hand.
    loadState_ = PrefsLoadState::Unavailable;
    log_.Errorf(
        "JsonFilePrefs.Load: {} is corrupt ({}) and cannot be moved aside{}{}; "
        "starting from defaults",
        file_.string(), why, ec ? ": " : "", ec ? ec.message() : "");
}

// Writes nothing when nothing changed. MarkSaved runs only after a successful write, so after a
// failure the changes still count as unsaved and a later call tries again.
PrefsResult JsonFilePrefs::Save() {
    if (!dirty()) return {};
    if (loadState_ == PrefsLoadState::Unavailable)
        return {PrefsError::WriteFailed,
                fmt::format("{} was not readable and is kept as it is", file_.string())};
    // Starts as an object so that no entries at all are written as {}, not as null, which Parse
    // would refuse on the next load.
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& entry : entries())
        std::visit([&](const auto& v) { doc[entry.first] = v; }, entry.second);
    // Invalid UTF-8 in a key or text is written as U+FFFD rather than failing the whole save.
    PrefsResult r = Write(doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    if (r.ok()) MarkSaved();
    return r;
}

// The order matters: the data is synced before the rename, so the real name does not come to point
// at contents that have not reached the disk.
PrefsResult JsonFilePrefs::Write(const std::string& text) {
    const fs::path temp = TempFile();
    auto fail = [&](std::string_view step) {
        // The message is built before unlink, which may change errno.
        PrefsResult r{PrefsError::WriteFailed,
                      fmt::format("{} {}: {}", step, temp.string(), Errno())};
        ::unlink(temp.c_str());
        return r;
    };

    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot create");
    const bool written = WriteAll(fd, text);
    const bool synced = written && ::fsync(fd) == 0;
    // close may overwrite errno, so the write or sync error is kept for the message.
    const int savedErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !synced) {
        errno = savedErrno;
        return fail(written ? "cannot sync" : "cannot write");
    }
    if (!closed) return fail("cannot close");
    if (::rename(temp.c_str(), file_.c_str()) != 0) return fail("cannot rename");

    // Sync the folder too, so the rename itself survives a power loss.
    const fs::path parent = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
    const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place here, so a folder that cannot be opened does not fail the
    // save.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace quillet
