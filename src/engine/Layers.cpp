/*
 * Holds a name for each of 32 layers and one 32-bit row per layer whose set bits are the layers it
 * collides with. Masks and the ignore pairs in Load are both resolved through NameToLayer, so a
 * renamed layer is found only under its new name. SetCollides writes both rows of a pair, which
 * keeps the matrix symmetric and lets Collides read either one.
 */
#include "engine/Layers.h"

namespace quillet {

Layers::Layers() {
    names_[0] = "Default";
    names_[1] = "TransparentFX";
    names_[2] = "Ignore Raycast";
    names_[4] = "Water";
    names_[5] = "UI";
    names_[8] = "Character";
    names_[9] = "Explosive";
    names_[10] = "Ground";
    // All bits start set, so every pair collides, a layer with itself included, until SetCollides
    // clears it.
    collides_.fill(0xFFFFFFFFu);
}

int Layers::NameToLayer(std::string_view name) const {
    // Unnamed slots hold empty strings, so without this an empty name would match the first free
    // slot, 3 in the defaults.
    if (name.empty()) return -1;
    for (int i = 0; i < kCount; ++i)
        if (names_[i] == name) return i;
    return -1;
}

const std::string& Layers::LayerToName(int layer) const {
    static const std::string kNone;
    return layer >= 0 && layer < kCount ? names_[layer] : kNone;
}

uint32_t Layers::GetMask(std::initializer_list<std::string_view> names) const {
    uint32_t mask = 0;
    // "Water" (4) and "UI" (5) give 0x30; a repeated name sets the same bit again.
    for (auto n : names)
        if (int l = NameToLayer(n); l >= 0) mask |= 1u << l;
    return mask;
}

uint32_t Layers::GetMask(const std::vector<std::string>& names) const {
    uint32_t mask = 0;
    for (auto& n : names)
        if (int l = NameToLayer(n); l >= 0) mask |= 1u << l;
    return mask;
}

uint32_t Layers::defaultQueryMask() const {
    return kDefaultQueryMask;
}

bool Layers::Collides(int a, int b) const {
    // Masking keeps the shift below 32: layer 32 reads as 0.
    return (collides_[a & 31] >> (b & 31)) & 1u;
}

void Layers::SetCollides(int a, int b, bool on) {
    a &= 31;
    b &= 31;
    if (on) {
        collides_[a] |= 1u << b;
        collides_[b] |= 1u << a;
    } else {
        collides_[a] &= ~(1u << b);
        collides_[b] &= ~(1u << a);
    }
}

// Entries take effect as they are read, so those before a malformed one stay applied when this
// returns false.
bool Layers::Load(const nlohmann::json& j, std::string& error) {
    if (!j.is_object()) {
        error = "expected an object";
        return false;
    }
    if (auto n = j.find("names"); n != j.end()) {
        if (!n->is_object()) {
            error = "names: expected an object";
            return false;
        }
        for (auto it = n->begin(); it != n->end(); ++it) {
            int index = -1;
            // stoi throws on text without a number or out of int's range; index then stays -1 and
            // the check below rejects it.
            try {
                index = std::stoi(it.key());
            } catch (...) {
            }
            if (index < 0 || index >= kCount || !it.value().is_string()) {
                error = "names/" + it.key() + ": expected a layer number 0-31 and a name";
                return false;
            }
            names_[index] = it.value().get<std::string>();
        }
    }
    if (auto ig = j.find("ignore"); ig != j.end()) {
        if (!ig->is_array()) {
            error = "ignore: expected a list of pairs";
            return false;
        }
        // Runs after the names are stored, so pairs may use names from the same document.
        for (size_t i = 0; i < ig->size(); ++i) {
            const auto& pair = (*ig)[i];
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() ||
                !pair[1].is_string()) {
                error = "ignore/" + std::to_string(i) + ": expected two layer names";
                return false;
            }
            int a = NameToLayer(pair[0].get<std::string>());
            int b = NameToLayer(pair[1].get<std::string>());
            if (a < 0 || b < 0) {
                error = "ignore/" + std::to_string(i) + ": unknown layer name";
                return false;
            }
            SetCollides(a, b, false);
        }
    }
    return true;
}

}  // namespace quillet
