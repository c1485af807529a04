/*
 * Writes a transform state as one flat msgpack array and reads it back; both directions run
 * TransformState::Fields, which keeps the field order the same. Decoding accepts at most 128 bytes
 * and checks the array length before a field is read.
 */
#include "services/room/wire/TransformState.h"

#include "services/room/wire/WireStream.h"

namespace quillet::room {

void EncodeTransformState(const TransformState& state, WireBuffer& out) {
    out.clear();
    WireLimits limits;
    WireWriter writer(out, limits);
    Packer(out).pack_array(FieldCount(state));
    TransformState::Fields(writer, state);
}

bool DecodeTransformState(std::span<const uint8_t> bytes, TransformState& out, WireError& error) {
    msgpack::zone zone;
    // A local zone is enough here: the state holds plain numbers and a bool, so nothing in it
    // points into the parsed array.
    return DecodeTransformState(bytes, out, zone, error);
}

bool DecodeTransformState(std::span<const uint8_t> bytes, TransformState& out, msgpack::zone& zone,
                          WireError& error) {
    WireLimits limits;
    msgpack::object object;
    if (!ParseObject(bytes, limits, 128, zone, object, error)) return false;
    const uint32_t expected = FieldCount(out);
    if (object.type != msgpack::type::ARRAY || object.via.array.size != expected) {
        error = {WireErrorCode::WrongFieldCount, "transform state of another shape"};
        return false;
    }
    WireReader reader(object.via.array.ptr, expected, limits, error);
    return TransformState::Fields(reader, out);
}

}  // namespace quillet::room
