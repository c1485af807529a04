/*
 * Looks meshes up in a short in-memory list first and in a checked file second, and stores new
 * ones in both. Find and Store hold the mutex for their whole run, disk work included; Remember,
 * ReadFile and WriteFile do not lock and count on the caller for it. A file is the magic, key
 * size, mesh size and checksum, then the key and the mesh, an order that WriteFile and ReadFile
 * must share.
 */
#include "engine/navigation/NavMeshBakeCache.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

namespace quillet {

namespace {

constexpr std::array<char, 8> kMagic = {'Q', 'N', 'A', 'V', 'M', 'S', 'H', '1'};
// 8 + 3 * 8 = 32 bytes; ReadFile takes the three numbers from offsets 8, 16 and 24.
constexpr size_t kHeaderSize = kMagic.size() + 3 * sizeof(uint64_t);
// Far above any map's mesh or input; a header claiming more is not read.
constexpr uint64_t kMaxPart = uint64_t{256} << 20;

// Passing an earlier result as h continues that hash over a second buffer.
uint64_t Hash(const unsigned char* data, size_t n, uint64_t h = 0xcbf29ce484222325ull) {
    for (size_t i = 0; i < n; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// Equals the hash of the key followed by the mesh, so it covers both parts.
uint64_t Checksum(const NavMeshBakeCache::Bytes& key, const NavMeshBakeCache::Bytes& mesh) {
    return Hash(mesh.data(), mesh.size(), Hash(key.data(), key.size()));
}

// Lowest byte first whatever the host's byte order: 0x0102 is written as 02, 01 and six zeros.
// GetU64 reverses it.
void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint64_t GetU64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{p[i]} << (8 * i);
    return v;
}

}  // namespace

NavMeshBakeCache::NavMeshBakeCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

// Two keys can share a name if hash and length agree; ReadFile compares the stored key, so that is
// a miss and not a wrong mesh.
std::filesystem::path NavMeshBakeCache::FileFor(const Bytes& key) const {
    return folder_ /
           fmt::format("navmesh-{:016x}-{}.bin", Hash(key.data(), key.size()), key.size());
}

NavMeshBakeCache::Counts NavMeshBakeCache::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

std::optional<NavMeshBakeCache::Bytes> NavMeshBakeCache::Find(const Bytes& key) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key != key) continue;
        // Moves the entry to the front without copying it, which keeps the list in order of use.
        entries_.splice(entries_.begin(), entries_, it);
        ++counts_.memoryHits;
        return *entries_.front().mesh;
    }
    if (!folder_.empty()) {
        if (auto mesh = ReadFile(key)) {
            ++counts_.diskHits;
            // Kept in memory as well, so the next lookup of this key need not read the disk while
            // the entry lasts.
            Remember(key, std::make_shared<const Bytes>(*mesh));
            return mesh;
        }
    }
    ++counts_.misses;
    return std::nullopt;
}

void NavMeshBakeCache::Store(const Bytes& key, const Bytes& mesh) {
    std::lock_guard lock(mutex_);
    Remember(key, std::make_shared<const Bytes>(mesh));
    if (!folder_.empty()) WriteFile(key, mesh);
}

void NavMeshBakeCache::Remember(const Bytes& key, std::shared_ptr<const Bytes> mesh) {
    // An older entry goes first, so a key is listed once and the ninth distinct key pushes out the
    // one unused for longest.
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->key == key) {
            entries_.erase(it);
            break;
        }
    entries_.push_front({key, std::move(mesh)});
    if (entries_.size() > kMemoryEntries) entries_.pop_back();
}

std::optional<NavMeshBakeCache::Bytes> NavMeshBakeCache::ReadFile(const Bytes& key) const {
    std::error_code ec;
    std::filesystem::path path = FileFor(key);
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    uint64_t fileSize = std::filesystem::file_size(path, ec);
    // Bounded before anything is read, and ec covers a file that vanished since the check above.
    if (ec || fileSize < kHeaderSize || fileSize > kHeaderSize + 2 * kMaxPart) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    Bytes header(kHeaderSize);
    if (!in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(kHeaderSize)))
        return std::nullopt;
    if (std::memcmp(header.data(), kMagic.data(), kMagic.size()) != 0) return std::nullopt;
    uint64_t keySize = GetU64(header.data() + 8);
    uint64_t meshSize = GetU64(header.data() + 16);
    uint64_t checksum = GetU64(header.data() + 24);
    // Checked before the buffers are made, so the header cannot ask for more than the file holds.
    // A 100 byte key and a 500 byte mesh need a file of exactly 632 bytes.
    if (keySize != key.size() || meshSize == 0 || meshSize > kMaxPart ||
        fileSize != kHeaderSize + keySize + meshSize)
        return std::nullopt;
    Bytes storedKey(keySize);
    if (!in.read(reinterpret_cast<char*>(storedKey.data()),
                 static_cast<std::streamsize>(keySize)) ||
        storedKey != key)
        return std::nullopt;
    Bytes mesh(meshSize);
    if (!in.read(reinterpret_cast<char*>(mesh.data()), static_cast<std::streamsize>(meshSize)))
        return std::nullopt;
    if (Checksum(key, mesh) != checksum) return std::nullopt;
    return mesh;
}

void NavMeshBakeCache::WriteFile(const Bytes& key, const Bytes& mesh) const {
    std::error_code ec;
    // Permissions are set only on a folder made here; one that exists keeps its own.
    if (!std::filesystem::is_directory(folder_, ec)) {
        std::filesystem::create_directories(folder_, ec);
        if (ec) return;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    }
    std::string header(kMagic.begin(), kMagic.end());
    PutU64(header, key.size());
    PutU64(header, mesh.size());
    PutU64(header, Checksum(key, mesh));
    // Written aside and renamed into place, so a reader in another process sees the whole file
    // or none of it.
    std::filesystem::path path = FileFor(key);
    std::filesystem::path aside = path;
    // Process id and clock keep writers from sharing a temporary file.
    aside += fmt::format(".{}.{}.tmp", ::getpid(),
                         std::chrono::steady_clock::now().time_since_epoch().count());
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        out.write(reinterpret_cast<const char*>(key.data()),
                  static_cast<std::streamsize>(key.size()));
        out.write(reinterpret_cast<const char*>(mesh.data()),
                  static_cast<std::streamsize>(mesh.size()));
        // Closed before the test, so that a failed flush shows in the stream's state.
        out.close();
        if (!out) {
            std::filesystem::remove(aside, ec);
            return;
        }
    }
    std::filesystem::rename(aside, path, ec);
    // A failed rename leaves no temporary file behind if it can be removed.
    if (ec) std::filesystem::remove(aside, ec);
}

}  // namespace quillet
