#pragma once

#include <span>
#include <string_view>

#include <msgpack.hpp>

#include "services/room/wire/PropertyTable.h"
#include "services/room/wire/Value.h"
#include "services/room/wire/WireBuffer.h"
#include "services/room/wire/WireError.h"
#include "services/room/wire/WireLimits.h"

namespace quillet::room {

using Packer = msgpack::packer<WireBuffer>;

// A value travels as a two-element array [type tag, payload]. Floats and doubles are written
// byte for byte (the packer would turn an integral 5.0 into the integer 5).
void EncodeValue(Packer& packer, WireBuffer& out, const Value& value);
void EncodeTable(Packer& packer, WireBuffer& out, const PropertyTable& table);
void EncodeValues(Packer& packer, WireBuffer& out, const ValueArray& values);
void WriteFloat(WireBuffer& out, float value);
void WriteDouble(WireBuffer& out, double value);

/// Decodes a value; `depth` is the depth of the value being read (1 at the top).
bool DecodeValue(const msgpack::object& object, Value& out, const WireLimits& limits, int depth,
                 WireError& error);
bool DecodeTable(const msgpack::object& object, PropertyTable& out, const WireLimits& limits,
                 WireError& error);
bool DecodeValues(const msgpack::object& object, ValueArray& out, const WireLimits& limits,
                  WireError& error);
/// Checks that an object is a well-formed value array without building it.
bool CheckValues(const msgpack::object& object, const WireLimits& limits, WireError& error);

/// A value array as a stand-alone byte string (call arguments, instantiation data).
void EncodeValueArray(const ValueArray& values, WireBuffer& out);
bool DecodeValueArray(std::span<const uint8_t> bytes, ValueArray& out, const WireLimits& limits,
                      WireError& error);
/// Validates a stand-alone value array, reusing `zone` (cleared first) so that validating relayed
/// payloads does not allocate per message.
bool CheckValueArray(std::span<const uint8_t> bytes, const WireLimits& limits, msgpack::zone& zone,
                     WireError& error);

/// The encoded size of a value in bytes, without encoding it.
size_t EncodedValueSize(const Value& value);
/// The encoded size of one entry of a property table (its key, then its value).
size_t EncodedEntrySize(std::string_view key, const Value& value);

/// Parses one msgpack object that must fill `bytes` exactly; strings and byte arrays point into
/// `bytes`. Never throws.
bool ParseObject(std::span<const uint8_t> bytes, const WireLimits& limits, size_t maxBytes,
                 msgpack::zone& zone, msgpack::object& out, WireError& error);

}  // namespace quillet::room
