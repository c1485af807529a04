/*
 * Sends values, property tables, messages and transforms through the room wire format and back,
 * then gives the decoders bytes they must refuse. Good data goes through the encoders into a
 * WireBuffer; bad data is mostly written by hand with Pack, so that it can break rules the
 * encoders keep. Messages are read in two steps whose order matters: Parse takes the bytes and
 * makes the type known, then Read fills the struct of that type. The decoding cases compare the
 * error code as well as the false result, since a case refused for another reason would prove
 * nothing.
 */
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "services/room/wire/MessageCodec.h"
#include "services/room/wire/TransformState.h"
#include "services/room/wire/ValueCodec.h"

namespace quillet::room {
namespace {

// The callback gets both the packer and the buffer under it. They append to the same bytes, so a
// header from the packer can be followed by a WriteFloat or WriteDouble straight into the buffer,
// and the order of the calls is the order on the wire.
std::vector<uint8_t> Pack(const std::function<void(Packer&, WireBuffer&)>& write) {
    WireBuffer out;
    Packer pk(out);
    write(pk, out);
    return out.release();
}

TEST(WireCodecTest, ValuesComeBackWithTheirTypes) {
    const ValueArray values = {
        Value(7),
        Value(-40000),
        Value(5.0f),
        Value(5.0),  // integral: the packer alone would turn it into the integer 5
        Value(true),
        Value("skin_007_01"),
        Value(Vector3{1.5f, -2, 3}),
        Value(Quaternion{0, 0.7071f, 0, 0.7071f}),
        Value(Bytes{0, 255, 7}),
        Value(),
        Value(ValueArray{Value(1), Value(ValueArray{Value("deep")})}),
        Value(TextMap{{"skinName", Value("skin_001_01")}}),
        Value(TextMap{{"atk", Value(3)}, {"hp", Value(-1)}}),
        Value(IntMap{{3, Value(2.5)}, {-1, Value(false)}}),
        Value(std::numeric_limits<int32_t>::min()),
        Value(std::numeric_limits<int32_t>::max()),
    };
    WireBuffer bytes;
    EncodeValueArray(values, bytes);
    ValueArray decoded;
    WireError error;
    ASSERT_TRUE(DecodeValueArray(bytes.span(), decoded, {}, error)) << error.Describe();
    ASSERT_EQ(decoded.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // The type is compared by itself so that a number that changed kind on the way, such as
        // 5.0 coming back as an int, is reported as that, with its index.
        EXPECT_EQ(decoded[i].type(), values[i].type()) << i << ": " << DescribeValue(values[i]);
        EXPECT_EQ(decoded[i], values[i]) << i << ": " << DescribeValue(decoded[i]);
    }
    // EncodedValueSize has to predict exactly what the encoder wrote. The header is counted apart
    // because its size depends on the number of values: with 15 or fewer it would be one byte, and
    // n would have to start at 1.
    EXPECT_EQ(bytes.size(), [&] {
        size_t n = 3;  // array16 header for 16 elements
        for (const auto& v : values) n += EncodedValueSize(v);
        return n;
    }());
}

TEST(WireCodecTest, PropertyTablesKeepTheirOrderAndNulls) {
    PropertyTable table;
    table.Set("score_kill3", Value(2));
    table.Set("hp0", Value(100));
    // A null is stored as an entry of its own. Setting it does not remove the key, so "gone" must
    // still be third in the key list after the round trip.
    table.Set("gone", Value());
    table.Set("start_time", Value(12.25));
    msg::PropertiesChanged out{.sender = 2, .target = 0, .props = table};
    WireBuffer bytes;
    ASSERT_TRUE(EncodeMessage(out, bytes));
    // The second argument is the largest message, in bytes, that Parse accepts; here 1 << 20
    // leaves ample room, so size plays no part in the result.
    MessageReader reader({}, 1 << 20);
    WireError error;
    ASSERT_TRUE(reader.Parse(bytes.span(), error)) << error.Describe();
    msg::PropertiesChanged in;
    ASSERT_TRUE(reader.Read(in, error)) << error.Describe();
    EXPECT_EQ(in.props.Keys(),
              (std::vector<std::string>{"score_kill3", "hp0", "gone", "start_time"}));
    EXPECT_EQ(in.props, table);
    EXPECT_TRUE(in.props.Find("gone")->isNull());

    // The size the server charges a table with is what the encoder writes, for keys across the
    // header sizes of a text.
    for (size_t keyBytes : {1, 31, 32, 255, 256}) {
        PropertyTable one;
        // Key lengths 1 and 31 fit a one-byte text header, 32 and 255 need two bytes, and 256
        // needs three. The 300-byte value stays the same throughout, so a mismatch points at the
        // key.
        one.Set(std::string(keyBytes, 'k'), Value(std::string(300, 'v')));
        WireBuffer encoded;
        Packer pk(encoded);
        EncodeTable(pk, encoded, one);
        const auto& [key, value] = *one.begin();
        EXPECT_EQ(encoded.size(), 1 + EncodedEntrySize(key, value)) << keyBytes;  // + fixmap
    }
}

TEST(WireCodecTest, MessagesRoundTripEveryField) {
    msg::JoinResult out;
    out.kind = JoinKind::Create;
    out.roomName = "room-1";
    out.localMember = 3;
    out.master = 1;
    out.maxPlayers = 8;
    out.open = false;
    out.lobbyKeys = {"C0", "C1"};
    out.roomProps.Set("C0", Value(1));
    // The second member has an empty table, so a member without properties is covered beside one
    // that has some. Id 3 is also the localMember set above.
    out.members = {{1, "ann", {{"hp0", Value(5)}}}, {3, "bob", {}}};
    WireBuffer bytes;
    ASSERT_TRUE(EncodeMessage(out, bytes));
    MessageReader reader({}, 1 << 20);
    WireError error;
    ASSERT_TRUE(reader.Parse(bytes.span(), error));
    // The type can be asked for after Parse and before Read, which is how a receiver knows which
    // struct to read into.
    ASSERT_EQ(reader.type(), static_cast<int32_t>(msg::MessageType::JoinResult));
    msg::JoinResult in;
    ASSERT_TRUE(reader.Read(in, error)) << error.Describe();
    EXPECT_EQ(in.kind, JoinKind::Create);
    EXPECT_EQ(in.roomName, "room-1");
    EXPECT_EQ(in.localMember, 3);
    EXPECT_FALSE(in.open);
    EXPECT_EQ(in.lobbyKeys, out.lobbyKeys);
    EXPECT_EQ(in.roomProps, out.roomProps);
    ASSERT_EQ(in.members.size(), 2u);
    EXPECT_EQ(in.members[0].nickname, "ann");
    EXPECT_EQ(in.members[0].props, out.members[0].props);

    // A message read as another type is refused rather than misread.
    msg::MemberLeft wrong;
    // The reader still holds the parsed JoinResult, so a second Read with another struct tests the
    // type check alone.
    EXPECT_FALSE(reader.Read(wrong, error));
    EXPECT_EQ(error.code, WireErrorCode::UnknownMessage);

    TransformState state{{1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}, {0.5f, 0, -4}, true, 1234.5};
    // The buffer still holds the join result. The size bound and the decoding below hold only if
    // EncodeTransformState replaces the old contents instead of appending to them.
    EncodeTransformState(state, bytes);
    EXPECT_LE(bytes.size(), msg::kTransformBytes);
    TransformState back;
    ASSERT_TRUE(DecodeTransformState(bytes.span(), back, error)) << error.Describe();
    EXPECT_EQ(back, state);
}

TEST(WireCodecTest, ATypePeekAgreesWithTheFullParse) {
    // Peeking reads the type from the head alone, for every header size an array can have, and
    // names nothing where the full parse would find no type.
    WireBuffer pong;
    ASSERT_TRUE(EncodeMessage(msg::Pong{1, 2, 3}, pong));
    const int32_t pongType = static_cast<int32_t>(msg::MessageType::Pong);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::optional<int32_t> type;
    };
    // A type counts by its value, not by the width it is written in: 66 as a 16-bit integer is
    // still 66, while -1 and 200 name no type. Heads that are cut short or hold no element also
    // give nullopt.
    const std::vector<Case> cases = {
        {"an encoded pong", pong.release(), pongType},
        {"array 16 head", {0xdc, 0, 1, 66}, 66},
        {"array 32 head", {0xdd, 0, 0, 0, 1, 66}, 66},
        {"empty", {}, std::nullopt},
        {"empty array", {0x90}, std::nullopt},
        {"map head", {0x81, 66, 0xc0}, std::nullopt},
        {"negative type", {0x91, 0xff}, std::nullopt},
        {"type as a wider integer", {0x91, 0xcd, 0, 66}, 66},
        {"type over 127", {0x91, 0xcc, 200}, std::nullopt},
        {"array 16 of nothing", {0xdc, 0, 0}, std::nullopt},
        {"head cut short", {0xdc, 0}, std::nullopt},
        {"text in place of the type", {0x91, 0xa1, 'B'}, std::nullopt},
    };
    MessageReader reader({}, 1 << 20);
    for (const auto& c : cases) {
        EXPECT_EQ(MessageReader::PeekType(c.bytes), c.type) << c.name;
        // Where the whole message parses, its type is the one peeked.
        WireError error;
        // Bytes that fail to parse need no further check, as a peek sees the head alone and may
        // name a type for a broken message. The reverse is an error: if Parse succeeds where the
        // peek gave nullopt, the comparison fails, because an empty optional never equals a
        // number.
        if (reader.Parse(c.bytes, error)) {
            EXPECT_EQ(c.type, reader.type()) << c.name;
        }
    }
}

TEST(WireCodecTest, EncodingRefusesFieldsOutOfRange) {
    WireBuffer bytes;
    // Bounds apply on the sending side too: the 65-byte text makes EncodeMessage return false, so
    // a caller has to look at the result before sending the buffer.
    EXPECT_FALSE(EncodeMessage(
        msg::Hello{kProtocolVersion, "quillet", "1", std::string(65, 'n'), 0}, bytes));
    msg::Instantiate scene;
    scene.viewId = 5;
    scene.resource = "Character";
    EXPECT_FALSE(EncodeMessage(scene, bytes)) << "view ids below 1000 are the scene's";
}

// One row of the table below: the bytes go to both DecodeValueArray and CheckValueArray, while the
// expected code is compared for the decoder.
struct BadValue {
    const char* name;
    std::vector<uint8_t> bytes;  // a stand-alone value array
    WireErrorCode expected;
};

// Values written by hand: [tag, payload] inside an array.
std::vector<uint8_t> OneValue(int tag, const std::function<void(Packer&, WireBuffer&)>& payload) {
    // Writes an outer array of one value, itself a pair. The payload must write exactly one
    // complete element, or the bytes would be refused as malformed before the rule under test is
    // reached.
    return Pack([&](Packer& pk, WireBuffer& out) {
        pk.pack_array(1);
        pk.pack_array(2);
        pk.pack_int32(tag);
        payload(pk, out);
    });
}

std::vector<uint8_t> Nested(int depth) {
    // Wraps an Int in depth arrays of one element, so depth + 1 values lie inside each other.
    // Nested(2) is an Array holding an Array holding the Int 1.
    return Pack([&](Packer& pk, WireBuffer&) {
        pk.pack_array(1);
        for (int i = 0; i < depth; ++i) {
            pk.pack_array(2);
            pk.pack_int32(static_cast<int>(ValueType::Array));
            pk.pack_array(1);
        }
        pk.pack_array(2);
        pk.pack_int32(static_cast<int>(ValueType::Int));
        pk.pack_int32(1);
    });
}

TEST(WireCodecTest, DecodingRejectsBadValues) {
    WireBuffer good;
    EncodeValueArray({Value(1), Value("two")}, good);
    // Dropping the last byte leaves the text "two" with two of its three promised bytes.
    std::vector<uint8_t> truncated(good.data(), good.data() + good.size() - 1);
    std::vector<uint8_t> trailing(good.data(), good.data() + good.size());
    // The added byte is a complete nil, so the array before it is still whole; leftover bytes
    // alone must be enough for a refusal.
    trailing.push_back(0xc0);
    const WireLimits limits;
    // Where several rules could apply, the code shows which one comes first. The header that
    // promises 0xffffffff elements without a body must give TooMany, not Malformed, so the count
    // is judged before the missing elements matter.
    const std::vector<BadValue> cases = {
        {"garbage", {0xc1, 0xff, 0x00}, WireErrorCode::Malformed},
        {"empty", {}, WireErrorCode::Malformed},
        {"truncated", truncated, WireErrorCode::Malformed},
        {"trailing bytes", trailing, WireErrorCode::Malformed},
        {"not an array", Pack([](Packer& pk, WireBuffer&) { pk.pack_int32(3); }),
         WireErrorCode::WrongType},
        {"unknown tag", OneValue(40, [](Packer& pk, WireBuffer&) { pk.pack_nil(); }),
         WireErrorCode::WrongType},
        {"float under the int tag",
         OneValue(1, [](Packer&, WireBuffer& out) { WriteFloat(out, 1.5f); }),
         WireErrorCode::WrongType},
        {"int beyond 32 bits",
         OneValue(1, [](Packer& pk, WireBuffer&) { pk.pack_int64(1ll << 40); }),
         WireErrorCode::OutOfRange},
        {"integer under the double tag",
         OneValue(3, [](Packer& pk, WireBuffer&) { pk.pack_int32(5); }), WireErrorCode::WrongType},
        {"double not finite",
         OneValue(3,
                  [](Packer&, WireBuffer& out) {
                      WriteDouble(out, std::numeric_limits<double>::quiet_NaN());
                  }),
         WireErrorCode::OutOfRange},
        {"vector of two",
         OneValue(6,
                  [](Packer& pk, WireBuffer& out) {
                      pk.pack_array(2);
                      // Written straight into the buffer because the packer would turn the whole
                      // numbers 1 and 2 into integers. This way the elements are real floats and
                      // the count of two is what is wrong.
                      WriteFloat(out, 1);
                      WriteFloat(out, 2);
                  }),
         WireErrorCode::WrongType},
        {"text too long",
         OneValue(5,
                  [&](Packer& pk, WireBuffer&) {
                      const std::string text(limits.maxTextBytes + 1, 'x');
                      pk.pack_str(static_cast<uint32_t>(text.size()));
                      pk.pack_str_body(text.data(), static_cast<uint32_t>(text.size()));
                  }),
         WireErrorCode::TextTooLong},
        {"array too long",
         OneValue(9,
                  [&](Packer& pk, WireBuffer&) {
                      pk.pack_array(static_cast<uint32_t>(limits.maxCount + 1));
                      // The loop runs to maxCount inclusive, giving the maxCount + 1 elements the
                      // header promises. The body is complete, so the refusal can come from the
                      // count alone.
                      for (size_t i = 0; i <= limits.maxCount; ++i) pk.pack_nil();
                  }),
         WireErrorCode::TooMany},
        {"huge array header, no body",
         Pack([](Packer& pk, WireBuffer&) { pk.pack_array(0xffffffffu); }), WireErrorCode::TooMany},
        {"duplicate map key",
         OneValue(10,
                  [](Packer& pk, WireBuffer&) {
                      pk.pack_map(2);
                      // Both entries are well formed, with Int values 0 and 1 under the same key
                      // "k". A decoder that kept the first or the last of them would pass the
                      // bytes and fail the test.
                      for (int i = 0; i < 2; ++i) {
                          pk.pack_str(1);
                          pk.pack_str_body("k", 1);
                          pk.pack_array(2);
                          pk.pack_int32(1);
                          pk.pack_int32(i);
                      }
                  }),
         WireErrorCode::Malformed},
        {"nested too deep", Nested(limits.maxValueDepth), WireErrorCode::TooDeep},
        {"nested far too deep", Nested(200), WireErrorCode::TooDeep},
    };
    for (const auto& c : cases) {
        ValueArray out;
        WireError error;
        EXPECT_FALSE(DecodeValueArray(c.bytes, out, limits, error)) << c.name;
        EXPECT_EQ(error.code, c.expected) << c.name << ": " << error.Describe();
        msgpack::zone zone;
        WireError checkError;
        // The check without decoding must refuse the same bytes, or the two paths would disagree
        // on what is valid. The zone is new for each case, so nothing unpacked earlier carries
        // over.
        EXPECT_FALSE(CheckValueArray(c.bytes, limits, zone, checkError)) << c.name;
    }
    ValueArray out;
    WireError error;
    // The other side of the depth limit: Nested(maxValueDepth - 1) has exactly maxValueDepth
    // values inside each other and must pass, while one more was refused above.
    EXPECT_TRUE(DecodeValueArray(Nested(limits.maxValueDepth - 1), out, limits, error))
        << error.Describe();
}

// A CreateRoom as a peer built before the visibility flag writes it, and one that stops even
// earlier or says more than there is.
template <int Extra>
struct CreateRoomOf {
    // Sharing CreateRoom's type makes the reader treat these bytes as a CreateRoom, so the number
    // of fields is the difference it sees.
    static constexpr msg::MessageType kType = msg::MessageType::CreateRoom;
    msg::CreateRoom room;
    int32_t extra = 0;
    // The order of the calls is the order on the wire, and each && stops at the first field that
    // fails. Extra = -1 ends after playerProps, 0 adds rejoinSeconds and seat, 1 adds visible, and
    // 2 adds an integer that CreateRoom does not have.
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        const auto& r = m.room;
        bool ok =
            s.Text(r.roomName, msg::kNameBytes) && s.Text(r.lobby, msg::kNameBytes) &&
            s.Enum(r.lobbyKind, kLobbyKindCount) && s.Int(r.maxPlayers, 0, msg::kMaxPlayersCap) &&
            s.Bool(r.open) && s.Table(r.roomProps) &&
            s.Names(r.lobbyKeys, msg::kMaxLobbyKeys, msg::kNameBytes) && s.Table(r.playerProps);
        if (Extra >= 0) ok = ok && s.Int(r.rejoinSeconds, 0) && s.Text(r.seat, msg::kSeatBytes);
        if (Extra >= 1) ok = ok && s.Bool(r.visible);
        if (Extra >= 2) ok = ok && s.Int(m.extra);
        return ok;
    }
};

TEST(WireCodecTest, AFieldAddedLaterKeepsItsDefaultWhenAnOlderPeerLeavesItOut) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool reads;
        bool visible;
    };
    auto encode = [](const auto& message) {
        WireBuffer bytes;
        EXPECT_TRUE(EncodeMessage(message, bytes));
        return bytes.release();
    };
    CreateRoomOf<-1> tooShort;
    CreateRoomOf<0> older;
    older.room.rejoinSeconds = 30;
    CreateRoomOf<1> current;
    // Set to false because true is what a reader fills in when the flag is missing; sending true
    // could not show whether the flag was read at all.
    current.room.visible = false;
    CreateRoomOf<2> tooLong;
    tooLong.room.visible = false;
    msg::CreateRoom hidden;
    hidden.visible = false;
    const Case cases[] = {
        {"an older peer's, without the flag", encode(older), true, true},
        {"the same hidden", encode(current), true, false},
        {"through the one description", encode(hidden), true, false},
        {"a field short of the older one", encode(tooShort), false, true},
        {"a field more than there is", encode(tooLong), false, true},
    };
    MessageReader reader({}, 1 << 20);
    for (const Case& c : cases) {
        WireError error;
        // Parse has to succeed even for the messages with too few or too many fields. The count is
        // judged in Read, which knows from the struct how many fields belong there.
        ASSERT_TRUE(reader.Parse(c.bytes, error)) << c.name;
        // A new struct for each case, so a flag read as false cannot stay behind and pass for the
        // default of the next one.
        msg::CreateRoom in;
        EXPECT_EQ(reader.Read(in, error), c.reads) << c.name << ": " << error.Describe();
        if (!c.reads) {
            EXPECT_EQ(error.code, WireErrorCode::WrongFieldCount) << c.name;
            continue;
        }
        EXPECT_EQ(in.visible, c.visible) << c.name;
    }
    // The older peer's fields before the addition still read as sent.
    WireError error;
    ASSERT_TRUE(reader.Parse(encode(older), error));
    msg::CreateRoom in;
    ASSERT_TRUE(reader.Read(in, error));
    EXPECT_EQ(in.rejoinSeconds, 30);

    // A later field that is there is checked as any other: the wrong type is not a default.
    auto wrongType = Pack([&](Packer& pk, WireBuffer& out) {
        const auto full = encode(current);
        // The same message with its last element (the flag) replaced by a text.
        msgpack::object_handle h =
            msgpack::unpack(reinterpret_cast<const char*>(full.data()), full.size());
        // The root points into memory owned by h, so h has to stay alive until the elements are
        // packed again.
        const msgpack::object& root = h.get();
        // The count stays that of the full message. With one element fewer, the reader would take
        // the flag as left out and use the default, and the wrong type would never be seen.
        pk.pack_array(root.via.array.size);
        for (uint32_t i = 0; i + 1 < root.via.array.size; ++i) pk.pack(root.via.array.ptr[i]);
        pk.pack_str(3);
        pk.pack_str_body("yes", 3);
        (void)out;
    });
    ASSERT_TRUE(reader.Parse(wrongType, error));
    EXPECT_FALSE(reader.Read(in, error));
    EXPECT_EQ(error.code, WireErrorCode::WrongType);
}

TEST(WireCodecTest, DecodingRejectsBadMessages) {
    const WireLimits limits;
    auto message = [](const std::function<void(Packer&, WireBuffer&)>& write) {
        return Pack(write);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        WireErrorCode expected;
    };
    // One byte over the limit given to the reader below. A lone 0x90 is a complete empty array, so
    // the rest would be trailing bytes; the expected TooLarge means that size is judged before
    // content.
    std::vector<uint8_t> oversized(limits.maxRequestBytes + 1, 0x90);
    const std::vector<Case> cases = {
        {"oversized", oversized, WireErrorCode::TooLarge},
        {"a sender of its own in a call", message([](Packer& pk, WireBuffer&) {
             // A Call is six elements, the type and five fields, as in the next case. The seventh
             // tries to name a sender and must be refused, not ignored.
             pk.pack_array(7);
             pk.pack_int32(static_cast<int>(msg::MessageType::Call));
             pk.pack_int32(2000);
             pk.pack_str(3);
             pk.pack_str_body("RPC", 3);
             pk.pack_int32(0);
             pk.pack_int32(0);
             pk.pack_bin(1);
             pk.pack_bin_body("\x90", 1);
             pk.pack_int32(1);  // "sender"
         }),
         WireErrorCode::WrongFieldCount},
        {"target out of range", message([](Packer& pk, WireBuffer&) {
             pk.pack_array(6);
             pk.pack_int32(static_cast<int>(msg::MessageType::Call));
             pk.pack_int32(2000);
             pk.pack_str(3);
             pk.pack_str_body("RPC", 3);
             // The fourth element is the target, and 9 is outside its range. The count and the
             // other elements match a proper Call, so nothing else can cause the refusal.
             pk.pack_int32(9);
             pk.pack_int32(0);
             pk.pack_bin(1);
             pk.pack_bin_body("\x90", 1);
         }),
         WireErrorCode::OutOfRange},
        {"text where a number belongs", message([](Packer& pk, WireBuffer&) {
             pk.pack_array(2);
             pk.pack_int32(static_cast<int>(msg::MessageType::Destroy));
             // The text "1" must not be converted to the number 1.
             pk.pack_str(1);
             pk.pack_str_body("1", 1);
         }),
         WireErrorCode::WrongType},
    };
    MessageReader reader(limits, limits.maxRequestBytes);
    for (const auto& c : cases) {
        WireError error;
        bool ok = reader.Parse(c.bytes, error);
        if (ok) {
            // The cases that get past Parse are Calls or a Destroy, so the else branch can assume
            // Destroy. A case of another type needs a branch of its own, or it would fail with
            // UnknownMessage.
            if (reader.type() == static_cast<int32_t>(msg::MessageType::Call)) {
                msg::Call call;
                ok = reader.Read(call, error);
            } else {
                msg::Destroy destroy;
                ok = reader.Read(destroy, error);
            }
        }
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(error.code, c.expected) << c.name << ": " << error.Describe();
    }
}

}  // namespace
}  // namespace quillet::room
