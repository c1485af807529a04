#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

/// Finished navigation meshes by what they were baked from, so a map baked once is not baked
/// again: kept in memory for the process (shared by the machines given the same cache) and, when
/// a folder is named, on disk for the next process. The key is every input of the bake (settings,
/// triangles, links) byte for byte, so a hit gives exactly the mesh a bake would. A file that is
/// short, torn, corrupt or made for other input is ignored and written again; it never reaches the
/// mesh loader unchecked.
class NavMeshBakeCache {
public:
    using Bytes = std::vector<unsigned char>;

    /// In memory only.
    NavMeshBakeCache() = default;
    /// Also on disk under `folder` (created on first store, private to the user); empty: memory
    /// only.
    explicit NavMeshBakeCache(std::filesystem::path folder);

    /// The mesh data stored for `key`, from memory or else from disk.
    std::optional<Bytes> Find(const Bytes& key);
    /// Keeps `mesh` as the answer for `key` (in memory, and on disk when there is a folder). A
    /// disk that cannot be written costs only the next process's bake.
    void Store(const Bytes& key, const Bytes& mesh);

    const std::filesystem::path& folder() const { return folder_; }
    /// Meshes answered from memory and from disk, and misses, since the cache was made.
    struct Counts {
        int memoryHits = 0;
        int diskHits = 0;
        int misses = 0;
    };
    Counts counts() const;

    /// The file a key is kept in (under folder()).
    std::filesystem::path FileFor(const Bytes& key) const;

    /// At most this many meshes stay in memory (the latest used).
    static constexpr size_t kMemoryEntries = 8;

private:
    struct Entry {
        Bytes key;
        std::shared_ptr<const Bytes> mesh;
    };
    std::optional<Bytes> ReadFile(const Bytes& key) const;
    void WriteFile(const Bytes& key, const Bytes& mesh) const;
    void Remember(const Bytes& key, std::shared_ptr<const Bytes> mesh);

    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::list<Entry> entries_;  // latest used first
    Counts counts_;
};

}  // namespace quillet
