/*
 * Shared helpers for tests that run a machine: a configuration on the fixture content, a way to
 * silence and capture its log, and a component that journals the hooks it receives. A test reads
 * the journal back in order or counts entries with CountOf.
 */
#pragma once

#include <string>
#include <vector>

#include "BuildPaths.h"
#include "engine/Component.h"
#include "engine/Machine.h"

namespace quillet::test {

/// A machine on the test fixtures' content, its log captured and silent.
inline MachineConfig FixtureConfig(uint64_t seed = 1) {
    MachineConfig c;
    c.seed = seed;
    c.contentRoots = {std::string(QUILLET_SOURCE_DIR) + "/tests/engine/fixtures/content"};
    return c;
}

// The empty sink stops the output, while capture keeps the lines for tests to count.
inline void Quiet(Machine& m) {
    m.log().setSink({});
    m.log().setCapture(true);
}

/// Writes every hook it receives into a shared journal as "<tag>.<Hook>".
class Recorder : public Component {
public:
    std::vector<std::string>* journal = nullptr;
    std::string tag = "r";

    void Note(const char* what) {
        // Without a journal the hook is dropped, because a component can wake inside AddComponent
        // before the caller has set the pointer.
        if (journal) journal->push_back(tag + "." + what);
    }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnSpawn() override { Note("OnSpawn"); }
    void OnDespawn() override { Note("OnDespawn"); }
};

inline int CountOf(const std::vector<std::string>& journal, const std::string& entry) {
    int n = 0;
    for (auto& e : journal) n += e == entry;
    return n;
}

}  // namespace quillet::test
