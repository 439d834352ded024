/*
 * Encodes network messages to bytes and reads them back, for both sides that can send and receive.
 * One part sends a sample of each kind through NetWriteMessage and NetReadMessage and compares
 * sizes, header and bytes; another pins single layouts against hand-made buffers, where a mistake
 * shared by writer and reader would show. The last part bends valid messages one rule at a time
 * and expects a particular refusal with the output record left as it was. A receiver is a side
 * plus the id it knows for the peer, and the same bytes can be valid for one receiver and refused
 * by the other.
 */
#include "net/net_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr std::int32_t kPeer = 0x00C0FFEE;   // the sending client at the server
constexpr std::int32_t kOther = 0x00BADD00;  // another player
// The server knows which player a connection belongs to and can hold a client's messages against
// that id. A client gives 0, as it has just the server to listen to.
const NetReceiver kAtServer{NetSide::kServer, kPeer};
const NetReceiver kAtClient{NetSide::kClient, 0};

using Bytes = std::vector<std::uint8_t>;

// Writes the lowest byte first whatever the byte order of the host: 0x11223344 becomes 44 33 22
// 11. The buffer must already reach to at + 4, since nothing is appended.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

// Makes the nine rotation values differ, so that swapped elements are noticed. The numbers used
// are exact in binary, which permits comparison with ==: k = 2 gives m[0] = 2, m[8] = 4 and t =
// (2000, -40, 12345.5).
cMatrix SomeMatrix(float k) {
  cMatrix m;
  for (int i = 0; i < 9; ++i) m.m[i] = k + float(i) * 0.25f;
  m.t = {k * 1000.0f, -k * 20.0f, 12345.5f};
  return m;
}

NetPlayerData SomeData(const char* car, std::int32_t status) {
  NetPlayerData d;
  NetSetText(d.carName, car);
  d.carMatrix = SomeMatrix(2.0f);
  d.status = status;
  return d;
}

NetPlayerEntry SomeEntry(std::int32_t id, const char* name, std::int32_t number) {
  NetPlayerEntry e;
  e.playerId = id;
  NetSetText(e.playerName, name);
  e.data = SomeData("HOVER_GT", kNetStatusReady);
  e.playerNumber = number;
  return e;
}

NetCarState SomeState() {
  NetCarState s;
  s.velocity = {1.0f, -2.0f, 0.5f};
  s.angularVelocity = {0.0f, 3.25f, -0.125f};
  s.matrix = SomeMatrix(-1.0f);
  return s;
}

// The sending side is stored with the body because the size and the permitted sender of a message
// depend on it, not on its kind alone.
struct Sample {
  NetSide from;
  std::int32_t sender;
  NetMessageBody body;
};

// Valid messages for each kind and direction. Client samples carry kPeer, or 0 at login. Server
// samples carry 0 when the server speaks for itself and the player's id when the message is about
// that player, as with relayed car states. A new kind in the message table needs a sample here, or
// the round-trip test fails.
std::vector<Sample> EverySample() {
  NetLoginMessage login;
  NetSetText(login.playerName, "Ann");
  login.data = SomeData("HOVER_GT", kNetStatusJoined);
  my_msg_player_vec change{SomeEntry(kOther, "Bob", 1), kNetPlayerJoined};
  my_msg_player_vec2 list;
  list.slots[0] = SomeEntry(kPeer, "Ann", 0);
  list.slots[1] = SomeEntry(kOther, "Bob", 1);
  NetMissionDataMessage mission;
  NetSetText(mission.mission.cityName, "Harbour");
  NetSetText(mission.mission.missionName, "mp_race01.scm");
  mission.mission.chapter = kNetRaceChapter;
  // The highest lap count the reader accepts; 501 is among the refusals below.
  mission.mission.laps = 500;
  const NetSide c = NetSide::kClient, s = NetSide::kServer;
  return {
      {c, 0, login},
      {c, kPeer, NetLogoutMessage{}},
      {s, 0, NetLoginReplyMessage{kNetLoginAccepted, kNetMsgLogin, kPeer, 5}},
      {s, 0, NetLoginReplyMessage{kNetLoginGameFull, kNetMsgLogin, 0, 0}},
      {s, 0, change},
      {s, 0, list},
      {s, 0, NetStartMessage{}},
      {c, kPeer, NetMissionDataMessage{}},
      {s, 0, mission},
      {c, kPeer, NetPlayerDataMessage{SomeData("RAPTOR", kNetStatusChoosingCar)}},
      {s, kOther, NetPlayerDataMessage{SomeData("RAPTOR", kNetStatusRaceStarting)}},
      {c, kPeer, GameLoadedMessage{}},
      {s, 0, GameLoadedMessage{}},
      {c, kPeer, NetPlayerStateMessage{0, SomeState()}},
      {s, kOther, NetPlayerStateMessage{kOther, SomeState()}},
      {c, kPeer, NetRankingDoneMessage{}},
      {s, 0, NetRankingDoneMessage{kOther}},
      {s, kOther, NetNewPlayerNumberMessage{4}},
      {c, kPeer, PlayerFinishedMessage{kPeer, 83.25f}},
      {s, 0, FinalRankMessage{kOther, 2, 91.5f}},
      {c, kPeer, NetRemovePlayerMessage{kPeer}},
      {s, 0, NetRemovePlayerMessage{kOther}},
      {s, 0, ExitGameMessage{}},
  };
}

// Gives the receiver opposite the sender, since a message read on its own side is refused for its
// direction.
const NetReceiver& ReceiverOf(NetSide from) { return from == NetSide::kClient ? kAtServer : kAtClient; }

TEST(NetMessages, EveryKindRoundTripsAtItsSizeFromEachSideThatSendsIt) {
  std::vector<std::pair<std::int32_t, NetSide>> seen;
  for (const Sample& sample : EverySample()) {
    const std::int32_t id = NetMessageId(sample.body);
    SCOPED_TRACE("id " + std::to_string(id));
    const NetMessageKind* kind = NetFindMessageKind(id);
    ASSERT_NE(kind, nullptr);
    Bytes bytes = NetWriteMessage(sample.sender, sample.body, sample.from);
    // A kind can have one size from a client and another from the server, so the expected size is
    // picked by the sender.
    EXPECT_EQ(bytes.size(), sample.from == NetSide::kClient ? kind->clientSize : kind->serverSize);
    NetMessage got;
    // Starts as true so that the check below shows the reader really clears it.
    bool cut = true;
    ASSERT_EQ(NetReadMessage(bytes, ReceiverOf(sample.from), &got, &cut), kNetReadOk);
    EXPECT_FALSE(cut);
    EXPECT_EQ(got.header.sender, sample.sender);
    EXPECT_EQ(got.header.id, id);
    EXPECT_EQ(got.header.category, kind->category);
    EXPECT_EQ(got.header.replace, kind->replace);
    EXPECT_EQ(got.body.index(), sample.body.index());
    // Writing the decoded body again must give the same bytes, which compares the fields of each
    // kind without naming them.
    EXPECT_EQ(NetWriteMessage(got.header.sender, got.body, sample.from), bytes);
    seen.emplace_back(id, sample.from);
  }
  // Every id the table lets a side send is among the samples.
  for (const NetMessageKind& kind : NetMessageKinds()) {
    if (kind.clientSize) {
      EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair{kind.id, NetSide::kClient}), seen.end())
          << kind.id;
    }
    if (kind.serverSize) {
      EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair{kind.id, NetSide::kServer}), seen.end())
          << kind.id;
    }
  }
}

TEST(NetMessages, AClientWithoutLoginSpeaksAsZero) {
  EXPECT_EQ(NetWireSender(kNetNoPlayerId), 0);
  EXPECT_EQ(NetWireSender(kPeer), kPeer);
}

TEST(NetMessages, DecodedFieldsAreTheWrittenOnes) {
  NetMessage got;
  Bytes state = NetWriteMessage(kOther, NetPlayerStateMessage{kOther, SomeState()}, NetSide::kServer);
  ASSERT_EQ(NetReadMessage(state, kAtClient, &got), kNetReadOk);
  const auto& s = std::get<NetPlayerStateMessage>(got.body);
  EXPECT_EQ(s.playerId, kOther);
  EXPECT_EQ(s.state.angularVelocity.y, 3.25f);
  // m[8] is k + 8 x 0.25 with k = -1, which is 1. It is the last rotation value, so a shift in the
  // matrix would show here.
  EXPECT_EQ(s.state.matrix.m[8], -1.0f + 2.0f);
  EXPECT_EQ(s.state.matrix.t.x, -1000.0f);

  my_msg_player_vec2 list;
  list.slots[0] = SomeEntry(kPeer, "Ann", 0);
  list.slots[1] = SomeEntry(kOther, "Bob", 1);
  ASSERT_EQ(NetReadMessage(NetWriteMessage(0, list, NetSide::kServer), kAtClient, &got), kNetReadOk);
  const auto& l = std::get<my_msg_player_vec2>(got.body);
  EXPECT_STREQ(l.slots[1].playerName, "Bob");
  EXPECT_STREQ(l.slots[1].data.carName, "HOVER_GT");
  EXPECT_EQ(l.slots[1].playerNumber, 1);
  // The second slot's matrix was made with k = 2, so its y is -2 x 20 = -40.
  EXPECT_EQ(l.slots[1].data.carMatrix.t.y, -40.0f);
  // An id of 0 marks an unused slot.
  EXPECT_EQ(l.slots[2].playerId, 0);
}

// The first 16 bytes are four 32-bit header values: sender 0, id 4, category 0, replace 0. The
// body follows with the result, the request answered, the new player id and the player number. The
// id 0x01020304 has four different bytes, so a wrong byte order cannot pass.
TEST(NetMessages, LoginReplyBytesAreLittleEndianAtTheirOffsets) {
  Bytes got = NetWriteMessage(0, NetLoginReplyMessage{kNetLoginAccepted, kNetMsgLogin, 0x01020304, 5},
                              NetSide::kServer);
  const Bytes want = {0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      1, 0, 0, 0, 1, 0, 0, 0, 4, 3, 2, 1, 5, 0, 0, 0};
  EXPECT_EQ(got, want);
}

TEST(NetMessages, PlayerStateBytesCarryReplaceAndFloatsAtTheirOffsets) {
  NetCarState state;
  state.velocity = {1.0f, -2.0f, 0.5f};
  state.matrix.t = {0.0f, 0.0f, -0.0f};
  Bytes got = NetWriteMessage(0x11223344, NetPlayerStateMessage{0, state}, NetSide::kClient);
  // 92 bytes: 16 of header, 4 of player id, 12 for each of the two velocities and 48 of matrix.
  // Velocity thus starts at 20, angular velocity at 32 and the matrix at 44.
  Bytes want(92, 0);
  Put32(want, 0, 0x11223344);
  Put32(want, 4, 33);
  Put32(want, 8, 1);
  Put32(want, 12, 1);
  // The IEEE 754 patterns of 1, -2 and 0.5. Bytes not set here must be 0, the player id at 16
  // included, as the client left it 0.
  Put32(want, 20, 0x3F800000);
  Put32(want, 24, 0xC0000000);
  Put32(want, 28, 0x3F000000);
  Put32(want, 44 + 44, 0x80000000);  // the sign of -0 survives: translation z is the matrix's last float
  EXPECT_EQ(got, want);
}

TEST(NetMessages, LoginIsZeroFilledAroundItsTextsAndCutsLongNames) {
  NetLoginMessage login;
  // All 16 bytes are filled, so the writer must stop at the end of the field by itself: it sends
  // 15 characters and a zero.
  std::memset(login.playerName, 'x', sizeof login.playerName);  // no terminator
  NetSetText(login.data.carName, "RAPTOR");
  login.data.status = kNetStatusJoined;
  Bytes got = NetWriteMessage(0, login, NetSide::kClient);
  // The zero buffer makes the bytes between the name and the car name at 312 part of the test, so
  // leftover memory cannot be sent along.
  Bytes want(400, 0);
  Put32(want, 4, 1);
  std::memset(&want[16], 'x', 15);
  std::memcpy(&want[312], "RAPTOR", 6);
  EXPECT_EQ(got, want);

  char field[8];
  std::memset(field, '?', sizeof field);
  NetSetText(field, "much too long");
  EXPECT_STREQ(field, "much to");
  NetSetText(field, "ab");
  // The length of 8 is given because the comparison has to include the zeros: a shorter text must
  // wipe all that the longer one left in the field.
  EXPECT_EQ(std::string(field, sizeof field), std::string("ab\0\0\0\0\0\0", 8));
}

TEST(NetMessages, PlayerListAlwaysCarriesTenSlotsWithTheUnusedOnesZero) {
  my_msg_player_vec2 list;
  list.slots[0] = SomeEntry(kPeer, "Ann", 0);
  list.slots[1] = SomeEntry(kOther, "Bob", 1);
  Bytes got = NetWriteMessage(0, list, NetSide::kServer);
  // 16 + 10 x 108 bytes, whatever the number of players in the list.
  ASSERT_EQ(got.size(), 1096u);
  // Slot 1 starts at 16 + 108, and its name follows the 4-byte player id.
  EXPECT_EQ(got[16 + 108 + 4], 'B');
  for (std::size_t i = 16 + 2 * 108; i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
}

// The header alone makes 16 bytes. The server's relay adds the id of the player who is done, which
// a client does not send even though the record holds one.
TEST(NetMessages, RankingDoneIsSixteenBytesFromAClientAndTwentyFromTheServer) {
  EXPECT_EQ(NetWriteMessage(kPeer, NetRankingDoneMessage{kOther}, NetSide::kClient).size(), 16u);
  Bytes relay = NetWriteMessage(0, NetRankingDoneMessage{kOther}, NetSide::kServer);
  ASSERT_EQ(relay.size(), 20u);
  // kOther is 0x00BADD00, so its lowest byte 00 comes first and DD second.
  EXPECT_EQ(relay[16], 0x00);
  EXPECT_EQ(relay[17], 0xDD);
  // A side that never sends an id gets no buffer.
  EXPECT_TRUE(NetWriteMessage(0, ExitGameMessage{}, NetSide::kClient).empty());
  EXPECT_TRUE(NetWriteMessage(0, NetLoginMessage{}, NetSide::kServer).empty());
}

// A player name at login is the lenient case: it is cut to 15 characters, reported through cut,
// and the message still reads as ok. A car name without terminator in the same message is refused,
// as the table of refusals shows.
TEST(NetMessages, ALoginNameWithoutTerminatorIsCutAndSaidSo) {
  Bytes login = NetWriteMessage(0, NetLoginMessage{}, NetSide::kClient);
  std::memset(&login[16], 'N', 16);
  NetMessage got;
  bool cut = false;
  ASSERT_EQ(NetReadMessage(login, kAtServer, &got, &cut), kNetReadOk);
  EXPECT_TRUE(cut);
  EXPECT_EQ(std::string(std::get<NetLoginMessage>(got.body).playerName), std::string(15, 'N'));
}

TEST(NetMessages, OtherNetworkLayerIdsArePassedOnByTheServerOnly) {
  // The body of sevens means nothing to the reader; for an id it does not know, only the header
  // counts.
  Bytes other(40, 7);
  Put32(other, 0, kPeer);
  Put32(other, 4, 9);
  Put32(other, 8, 0);
  Put32(other, 12, 0);
  NetMessage got;
  // Relay is a result of its own, not ok: the header is filled in, and there is no decoded body to
  // use.
  ASSERT_EQ(NetReadMessage(other, kAtServer, &got), kNetReadRelay);
  EXPECT_EQ(got.header.id, 9);
  EXPECT_EQ(got.header.sender, kPeer);
  EXPECT_EQ(NetReadMessage(other, kAtClient, &got), kNetReadUnknownId);
}

TEST(NetMessages, AbsentCarStateIsAtRestUnrotatedAndFarOut) {
  NetCarState none = NetNoCarState();
  EXPECT_EQ(none.velocity.x, 0.0f);
  EXPECT_EQ(none.matrix.m[0], 1.0f);
  EXPECT_EQ(none.matrix.m[1], 0.0f);
  EXPECT_EQ(none.matrix.m[4], 1.0f);
  EXPECT_EQ(none.matrix.t.z, FLT_MAX);
  EXPECT_TRUE(NetIsFinite(none));
  // One bad value in an otherwise good state is enough, whether NaN in the matrix or infinity in a
  // velocity.
  NetCarState bad = SomeState();
  bad.matrix.m[5] = std::nanf("");
  EXPECT_FALSE(NetIsFinite(bad));
  bad = SomeState();
  bad.angularVelocity.z = INFINITY;
  EXPECT_FALSE(NetIsFinite(bad));
}

// The bytes come from a function, so a case is built only when its turn comes and under its own
// trace name.
struct Refusal {
  const char* name;
  std::function<Bytes()> make;
  NetReceiver at;
  NetReadResult want;
};

// Takes the sender as an argument because the rules for server messages differ on it: some need 0,
// others the id of the player concerned.
Bytes FromServer(std::int32_t sender, const NetMessageBody& body) {
  return NetWriteMessage(sender, body, NetSide::kServer);
}
// The header names kPeer, the id that kAtServer expects, so a bad sender in these cases comes from
// the body or from a patch.
Bytes FromClient(const NetMessageBody& body) { return NetWriteMessage(kPeer, body, NetSide::kClient); }
// Takes its buffer by value, as do the two helpers below, so the shared valid message stays whole
// for the next case.
Bytes Patched(Bytes b, std::size_t at, std::uint32_t v) {
  Put32(b, at, v);
  return b;
}
// Growing appends zero bytes, which turns a valid message into one that is too long but otherwise
// unchanged.
Bytes Resized(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}
Bytes Filled(Bytes b, std::size_t at, std::size_t n, std::uint8_t c) {
  std::memset(&b[at], c, n);
  return b;
}
// Ids run from 100 upwards and stay distinct. The modulo keeps the number of a surplus player in
// range, so a list of seven is refused for its length and not for that number.
my_msg_player_vec2 ListOf(int players) {
  my_msg_player_vec2 list;
  for (int i = 0; i < players; ++i) list.slots[i] = SomeEntry(100 + i, "P", i % kNetGamePlayers);
  return list;
}

TEST(NetMessages, RefusesMalformedMessagesAndLeavesTheRecordAlone) {
  // Valid messages from which most cases start. Each patch breaks one rule, so the expected result
  // points at the check that caught it.
  const Bytes state = FromClient(NetPlayerStateMessage{0, SomeState()});
  const Bytes data = FromClient(NetPlayerDataMessage{SomeData("RAPTOR", 1)});
  const Bytes reply = FromServer(0, NetLoginReplyMessage{kNetLoginAccepted, kNetMsgLogin, kPeer, 0});
  const Bytes relayed = FromServer(kOther, NetPlayerStateMessage{kOther, SomeState()});
  const Bytes change = FromServer(0, my_msg_player_vec{SomeEntry(kOther, "Bob", 1), 1});
  NetMissionDataMessage m;
  // A lap count inside the range, so that the cases on mission texts fail for the texts alone.
  m.mission.laps = 3;
  const Bytes mission = FromServer(0, m);
  // One byte more than the largest message allowed, with an unknown network-layer id: being passed
  // on undecoded does not exempt a message from the limit.
  Bytes bigRelay(kNetMaxMessageSize + 1, 0);
  Put32(bigRelay, 4, 9);
  // Offsets count from the start of the message, so the body begins at 16. In a player change the
  // name lies at 20, the number at 120 and the action at 124. Player data has its status at 96, a
  // mission its texts at 16 and 48 and its laps at 84, and a login reply its id at 24.
  const Refusal cases[] = {
      {"empty", [] { return Bytes(); }, kAtServer, kNetReadTruncated},
      {"shorter than a header", [&] { return Resized(state, 15); }, kAtClient, kNetReadTruncated},
      {"state one byte short", [&] { return Resized(state, 91); }, kAtServer, kNetReadTruncated},
      {"state one byte long", [&] { return Resized(state, 93); }, kAtServer, kNetReadOversized},
      {"client's ranking done in the server's size",
       [&] { return FromServer(kPeer, NetRankingDoneMessage{kPeer}); }, kAtServer, kNetReadOversized},
      {"server's ranking done in the client's size", [&] { return FromClient(NetRankingDoneMessage{}); },
       kAtClient, kNetReadTruncated},
      {"unknown game id", [&] { return Patched(data, 4, 99); }, kAtServer, kNetReadUnknownId},
      {"unknown game id at a client", [&] { return Patched(relayed, 4, 2); }, kAtClient, kNetReadUnknownId},
      {"relay larger than any message", [&] { return bigRelay; }, kAtServer, kNetReadOversized},
      {"category 2", [&] { return Patched(data, 8, 2); }, kAtServer, kNetReadBadHeader},
      {"game message as network layer", [&] { return Patched(data, 8, 0); }, kAtServer, kNetReadBadHeader},
      {"login reply as game message", [&] { return Patched(reply, 8, 1); }, kAtClient, kNetReadBadHeader},
      {"state without replace", [&] { return Patched(state, 12, 0); }, kAtServer, kNetReadBadHeader},
      {"player data with replace", [&] { return Patched(data, 12, 1); }, kAtServer, kNetReadBadHeader},
      {"player change at the server", [&] { return Patched(change, 0, 0); }, kAtServer,
       kNetReadWrongDirection},
      {"login reply from a client", [&] { return reply; }, kAtServer, kNetReadWrongDirection},
      {"login at a client", [&] { return FromClient(NetLoginMessage{}); }, kAtClient, kNetReadWrongDirection},
      {"finish at a client",
       [&] {
         // Well formed and rightly sent, but read at a client: results go to the server, which
         // answers with ranks.
         return FromClient(PlayerFinishedMessage{kPeer, 1.0f});
       },
       kAtClient, kNetReadWrongDirection},
      {"exit from a client", [&] { return FromServer(0, ExitGameMessage{}); }, kAtServer,
       kNetReadWrongDirection},
      {"client speaks for another player", [&] { return Patched(data, 0, kOther); }, kAtServer,
       kNetReadBadSender},
      {"finish of another player",
       [&] {
         // The header says kPeer and the body kOther. The id in the body must match as well, or
         // one player could finish for another.
         return FromClient(PlayerFinishedMessage{kOther, 1.0f});
       },
       kAtServer, kNetReadBadSender},
      {"finish from a peer the server cannot name",
       [&] {
         // Header, body and receiver agree on 0 here, yet the message is refused: 0 is no player,
         // so a match alone is not enough.
         return NetWriteMessage(0, PlayerFinishedMessage{0, 1.0f}, NetSide::kClient);
       },
       NetReceiver{NetSide::kServer, 0}, kNetReadBadSender},
      {"client removes another player", [&] { return FromClient(NetRemovePlayerMessage{kOther}); }, kAtServer,
       kNetReadBadSender},
      {"relayed player data without owner", [&] { return FromServer(0, NetPlayerDataMessage{}); }, kAtClient,
       kNetReadBadSender},
      {"renumbering without player", [&] { return FromServer(0, NetNewPlayerNumberMessage{1}); }, kAtClient,
       kNetReadBadSender},
      {"server start with a sender", [&] { return FromServer(kOther, NetStartMessage{}); }, kAtClient,
       kNetReadBadSender},
      {"relayed state for someone else", [&] { return Patched(relayed, 16, kPeer); }, kAtClient,
       kNetReadBadSender},
      {"player change of id 0", [&] { return Patched(change, 16, 0); }, kAtClient, kNetReadBadSender},
      {"final rank of id 0",
       [&] {
         return FromServer(0, FinalRankMessage{0, 1, 2.0f});
       },
       kAtClient, kNetReadBadSender},
      {"car name without terminator", [&] { return Filled(data, 16, 32, 'A'); }, kAtServer,
       kNetReadUnterminatedText},
      {"login car name without terminator",
       [&] { return Filled(FromClient(NetLoginMessage{}), 312, 32, 'A'); }, kAtServer,
       kNetReadUnterminatedText},
      {"listed name without terminator", [&] { return Filled(change, 20, 16, 'B'); }, kAtClient,
       kNetReadUnterminatedText},
      {"city without terminator", [&] { return Filled(mission, 16, 32, 'C'); }, kAtClient,
       kNetReadUnterminatedText},
      {"mission without terminator", [&] { return Filled(mission, 48, 32, 'M'); }, kAtClient,
       kNetReadUnterminatedText},
      {"status 4", [&] { return Patched(data, 96, 4); }, kAtServer, kNetReadBadField},
      {"status -1", [&] { return Patched(data, 96, 0xFFFFFFFFu); }, kAtServer, kNetReadBadField},
      {"player number 6", [&] { return FromServer(kOther, NetNewPlayerNumberMessage{6}); }, kAtClient,
       kNetReadBadField},
      {"listed number -1", [&] { return Patched(change, 120, 0xFFFFFFFFu); }, kAtClient, kNetReadBadField},
      {"action 2", [&] { return Patched(change, 124, 2); }, kAtClient, kNetReadBadField},
      {"login result 5", [&] { return Patched(reply, 16, 5); }, kAtClient, kNetReadBadField},
      {"reply to another request", [&] { return Patched(reply, 20, 3); }, kAtClient, kNetReadBadField},
      {"accepted without id", [&] { return Patched(reply, 24, 0); }, kAtClient, kNetReadBadField},
      {"accepted as number 6", [&] { return Patched(reply, 28, 6); }, kAtClient, kNetReadBadField},
      {"refusal with an id", [&] { return Patched(Patched(reply, 16, 2), 28, 0); }, kAtClient,
       kNetReadBadField},
      {"seven players listed", [&] { return FromServer(0, ListOf(7)); }, kAtClient, kNetReadBadField},
      {"a player listed twice", [&] { return Patched(FromServer(0, ListOf(3)), 16 + 2 * 108, 100); },
       kAtClient, kNetReadBadField},
      {"laps 501", [&] { return Patched(mission, 84, 501); }, kAtClient, kNetReadBadField},
      {"laps -1", [&] { return Patched(mission, 84, 0xFFFFFFFFu); }, kAtClient, kNetReadBadField},
      {"place 0",
       [&] {
         // Places run from 1 to 6; this case and the next lie just outside.
         return FromServer(0, FinalRankMessage{kOther, 0, 2.0f});
       },
       kAtClient, kNetReadBadField},
      {"place 7",
       [&] {
         return FromServer(0, FinalRankMessage{kOther, 7, 2.0f});
       },
       kAtClient, kNetReadBadField},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    NetMessage got;
    // The record gets a sender and a body that can be recognised afterwards, so a reader that
    // stores fields before it has finished checking is caught.
    got.header.sender = -77;
    got.body = NetStartMessage{};
    const Bytes bytes = c.make();
    const NetReadResult result = NetReadMessage(bytes, c.at, &got);
    EXPECT_EQ(result, c.want) << NetReadResultText(result);
    EXPECT_EQ(got.header.sender, -77);
    EXPECT_TRUE(std::holds_alternative<NetStartMessage>(got.body));
  }
  // The edges of those ranges are accepted.
  NetMessage got;
  // Six players, 0 laps and place 6 are the accepted neighbours of cases refused above.
  EXPECT_EQ(NetReadMessage(FromServer(0, ListOf(6)), kAtClient, &got), kNetReadOk);
  EXPECT_EQ(NetReadMessage(Patched(mission, 84, 0), kAtClient, &got), kNetReadOk);
  EXPECT_EQ(NetReadMessage(FromServer(0, FinalRankMessage{kOther, 6, 2.0f}), kAtClient, &got), kNetReadOk);
  // A client may send 0 as its sender even though the server knows it as kPeer; only a different
  // nonzero id is a bad sender.
  EXPECT_EQ(NetReadMessage(Patched(data, 0, 0), kAtServer, &got), kNetReadOk);
}

}  // namespace
