/*
 * Turns race messages into fixed-size byte buffers and back, driven by one table that gives an id
 * its size per direction, category, replace flag and send modes. Writing looks up the row for the
 * body's variant index, allocates a zeroed buffer of the row's size, stores the header and lets
 * BodyWriter place the fields. Reading checks header, direction, exact size and sender in that
 * order, then builds the matching variant alternative and lets BodyReader fill and check it. The
 * offsets in BodyWriter and BodyReader mirror each other and must fit the table's sizes, so a
 * layout change touches all three. No state is kept between calls.
 */
#include "net/net_messages.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/little_endian.h"

namespace {

constexpr std::uint32_t kSync = kNetSendSynchronous;
constexpr std::uint32_t kGuaranteed = kNetSendGuaranteed;

// clang-format off
constexpr NetMessageKind kKinds[] = {
    // id                      name                   cat rep client server client mode   server mode
    {kNetMsgLogin,            "login",                 0, 0, 400, 0,    kSync,       0},
    {kNetMsgLogout,           "logout",                0, 0, 400, 0,    kSync,       0},
    {kNetMsgLoginReply,       "login reply",           0, 0, 0,   32,   0,           kSync},
    {kNetMsgPlayerChange,     "my_msg_player_vec",     1, 0, 0,   128,  0,           kSync},
    {kNetMsgPlayerList,       "my_msg_player_vec2",    1, 0, 0,   1096, 0,           kNetSendSynchronousGuaranteed},
    {kNetMsgStart,            "start",                 1, 0, 0,   16,   0,           kGuaranteed},
    {kNetMsgMissionData,      "mission data",          1, 0, 88,  88,   kGuaranteed, kGuaranteed},
    {kNetMsgPlayerData,       "player data",           1, 0, 100, 100,  kGuaranteed, kGuaranteed},
    {MY_MSG_GAME_LOADED,      "GameLoadedMessage",     1, 0, 16,  16,   kGuaranteed, kGuaranteed},
    {kNetMsgPlayerState,      "player state",          1, 1, 92,  92,   kGuaranteed, kGuaranteed},
    {kNetMsgRankingDone,      "ranking done",          1, 0, 16,  20,   kGuaranteed, kGuaranteed},
    {kNetMsgNewPlayerNumber,  "new player number",     1, 0, 0,   20,   0,           kSync},
    {kNetMsgPlayerFinished,   "PlayerFinishedMessage", 1, 0, 24,  0,    kGuaranteed, 0},
    {kNetMsgFinalRank,        "FinalRankMessage",      1, 0, 0,   28,   0,           kGuaranteed},
    {kNetMsgRemovePlayer,     "remove player",         1, 0, 20,  20,   kGuaranteed, kGuaranteed},
    {kNetMsgExitGame,         "ExitGameMessage",       1, 0, 0,   16,   0,           kGuaranteed},
};
// clang-format on

// Ids in the order of the body variant's alternatives (the relay has none).
constexpr std::int32_t kBodyIds[] = {0,
                                     kNetMsgLogin,
                                     kNetMsgLogout,
                                     kNetMsgLoginReply,
                                     kNetMsgPlayerChange,
                                     kNetMsgPlayerList,
                                     kNetMsgStart,
                                     kNetMsgMissionData,
                                     kNetMsgPlayerData,
                                     MY_MSG_GAME_LOADED,
                                     kNetMsgPlayerState,
                                     kNetMsgRankingDone,
                                     kNetMsgNewPlayerNumber,
                                     kNetMsgPlayerFinished,
                                     kNetMsgFinalRank,
                                     kNetMsgRemovePlayer,
                                     kNetMsgExitGame};
// This checks the count alone. The order must be kept by hand: NetMessageId indexes kBodyIds with
// the variant's index, and BodyFor goes the other way, so two swapped entries would compile and
// send one body under another's id.
static_assert(std::size(kBodyIds) == std::variant_size_v<NetMessageBody>);

// ---- writing ----

class Writer {
 public:
  // Holds a reference, so the buffer must outlive the writer and already have its full size.
  // Offsets are not checked here; they rely on the size from the message table.
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
  void Int(std::size_t at, std::int32_t v) { StoreLe32(&out_[at], std::uint32_t(v)); }
  // Stores the float's bit pattern, so the value arrives exactly, NaN and infinity included.
  void Float(std::size_t at, float f) { StoreLe32(&out_[at], std::bit_cast<std::uint32_t>(f)); }
  void Vector(std::size_t at, const cVector& v) {
    Float(at, v.x);
    Float(at + 4, v.y);
    Float(at + 8, v.z);
  }
  // Takes 48 bytes: nine floats at 0 to 35, then the translation at 36 to 47.
  void Matrix(std::size_t at, const cMatrix& m) {
    for (int i = 0; i < 9; ++i) Float(at + 4 * i, m.m[i]);
    Vector(at + 36, m.t);
  }
  // The buffer is zero already, so the terminator and the rest stay 0.
  void Text(std::size_t at, std::span<const char> field) {
    // Stops one short of the field's size, so a 32-byte name without a terminator gives 31
    // characters and byte 31 stays 0.
    std::size_t n = 0;
    while (n + 1 < field.size() && field[n] != 0) ++n;
    std::memcpy(&out_[at], field.data(), n);
  }
  // Takes 84 bytes: 32 for the name, 48 for the matrix, 4 for the status.
  void PlayerData(std::size_t at, const NetPlayerData& d) {
    Text(at, d.carName);
    Matrix(at + 32, d.carMatrix);
    Int(at + 80, d.status);
  }
  // Takes 108 bytes: id 4, name 16, player data 84, number 4. The list message steps by this size.
  void PlayerEntry(std::size_t at, const NetPlayerEntry& e) {
    Int(at, e.playerId);
    Text(at + 4, e.playerName);
    PlayerData(at + 20, e.data);
    Int(at + 104, e.playerNumber);
  }
  void MissionData(std::size_t at, const NetMissionData& m) {
    Text(at, m.cityName);
    Text(at + 32, m.missionName);
    Int(at + 64, m.chapter);
    Int(at + 68, m.laps);
  }
  // Takes 72 bytes: two vectors of 12 and a matrix of 48. Behind the header and a player id this
  // gives the 92 bytes of a player state.
  void CarState(std::size_t at, const NetCarState& s) {
    Vector(at, s.velocity);
    Vector(at + 12, s.angularVelocity);
    Matrix(at + 24, s.matrix);
  }

 private:
  std::vector<std::uint8_t>& out_;
};

// Visitor with one overload per body type, so a new variant alternative without an overload does
// not compile. Offsets count from the start of the message, which is why payloads begin at 16,
// behind the header.
struct BodyWriter {
  Writer& w;
  // Matters to the ranking-done body, whose layout differs between the two sides.
  NetSide from;
  void operator()(const NetRelayMessage&) {}
  void operator()(const NetLoginMessage& m) {
    w.Text(16, m.playerName);
    w.Text(32, m.secondName);
    // The second name fills bytes 32 to 311. The player data ends at 396, and the last four of the
    // 400 bytes stay zero.
    w.PlayerData(312, m.data);
  }
  void operator()(const NetLogoutMessage&) {}
  void operator()(const NetLoginReplyMessage& m) {
    w.Int(16, m.result);
    w.Int(20, m.request);
    w.Int(24, m.playerId);
    w.Int(28, m.playerNumber);
  }
  void operator()(const my_msg_player_vec& m) {
    w.PlayerEntry(16, m.entry);
    w.Int(124, m.action);
  }
  void operator()(const my_msg_player_vec2& m) {
    // Ten slots of 108 bytes behind the 16-byte header make 1096, the size in the table. Empty
    // slots are written too, as their default values.
    for (int i = 0; i < kNetPlayerListSlots; ++i) w.PlayerEntry(16 + kNetPlayerEntrySize * i, m.slots[i]);
  }
  void operator()(const NetStartMessage&) {}
  void operator()(const NetMissionDataMessage& m) { w.MissionData(16, m.mission); }
  void operator()(const NetPlayerDataMessage& m) { w.PlayerData(16, m.data); }
  void operator()(const GameLoadedMessage&) {}
  void operator()(const NetPlayerStateMessage& m) {
    w.Int(16, m.playerId);
    w.CarState(20, m.state);
  }
  void operator()(const NetRankingDoneMessage& m) {
    // A client's message is 16 bytes, header only, so writing the id there would run past the end
    // of the buffer.
    if (from == NetSide::kServer) w.Int(16, m.playerId);
  }
  void operator()(const NetNewPlayerNumberMessage& m) { w.Int(16, m.playerNumber); }
  void operator()(const PlayerFinishedMessage& m) {
    w.Int(16, m.playerId);
    w.Float(20, m.value);
  }
  void operator()(const FinalRankMessage& m) {
    w.Int(16, m.playerId);
    w.Int(20, m.place);
    w.Float(24, m.value);
  }
  void operator()(const NetRemovePlayerMessage& m) { w.Int(16, m.playerId); }
  void operator()(const ExitGameMessage&) {}
};

// ---- reading ----

class Reader {
 public:
  // Does not check offsets. NetReadMessage makes sure of 16 bytes before it reads the header, and
  // of the id's exact size before a body is read.
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  std::int32_t Int(std::size_t at) const { return std::int32_t(LoadLe32(&in_[at])); }
  float Float(std::size_t at) const { return std::bit_cast<float>(LoadLe32(&in_[at])); }
  cVector Vector(std::size_t at) const { return {Float(at), Float(at + 4), Float(at + 8)}; }
  cMatrix Matrix(std::size_t at) const {
    cMatrix m;
    for (int i = 0; i < 9; ++i) m.m[i] = Float(at + 4 * i);
    m.t = Vector(at + 36);
    return m;
  }
  // False when the field has no terminator; with cut the last byte becomes one.
  bool Text(std::size_t at, std::span<char> field, bool cut, bool* wasCut) const {
    // Copies the whole field before looking for the terminator, so the destination is already
    // overwritten when this returns false. With cut set, a full 16-byte name keeps its first 15
    // characters, and wasCut must not be null.
    std::memcpy(field.data(), &in_[at], field.size());
    if (std::memchr(field.data(), 0, field.size())) return true;
    if (!cut) return false;
    field.back() = 0;
    *wasCut = true;
    return true;
  }

 private:
  std::span<const std::uint8_t> in_;
};

bool InRange(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }

// Counterpart of BodyWriter: a Read overload per body type fills the body and judges its fields. A
// failed read may leave the body half filled, which does no harm because NetReadMessage reads into
// a local one.
struct BodyReader {
  const Reader& r;
  const NetMsgHeader& header;
  const NetReceiver& at;
  bool* textCut;

  NetReadResult PlayerData(std::size_t offset, NetPlayerData* d) const {
    if (!r.Text(offset, d->carName, false, nullptr)) return kNetReadUnterminatedText;
    d->carMatrix = r.Matrix(offset + 32);
    d->status = r.Int(offset + 80);
    return InRange(d->status, kNetStatusJoined, kNetStatusRaceStarting) ? kNetReadOk : kNetReadBadField;
  }
  // Empty list slots pass through the same checks. An all-zero entry meets them: empty name,
  // status 0 and player number 0 are valid. Id 0 is let through here, so callers that need a real
  // player must test for it.
  NetReadResult PlayerEntry(std::size_t offset, NetPlayerEntry* e) const {
    e->playerId = r.Int(offset);
    if (!r.Text(offset + 4, e->playerName, false, nullptr)) return kNetReadUnterminatedText;
    if (NetReadResult res = PlayerData(offset + 20, &e->data); res != kNetReadOk) return res;
    e->playerNumber = r.Int(offset + 104);
    return InRange(e->playerNumber, 0, kNetGamePlayers - 1) ? kNetReadOk : kNetReadBadField;
  }
  // At the server a payload's player id must be the peer's own.
  NetReadResult OwnId(std::int32_t id) const {
    // A client knows no peer id, so there any nonzero id passes and the handler has to look the
    // player up.
    if (at.side == NetSide::kServer) return id != 0 && id == at.peerId ? kNetReadOk : kNetReadBadSender;
    return id != 0 ? kNetReadOk : kNetReadBadSender;
  }

  NetReadResult Read(NetRelayMessage*) const { return kNetReadOk; }
  NetReadResult Read(NetLoginMessage* m) const {
    // The results can be ignored because Text returns true whenever cut is set. The car name in
    // the player data gets no such leniency and fails the login if unterminated.
    r.Text(16, m->playerName, true, textCut);
    r.Text(32, m->secondName, true, textCut);
    return PlayerData(312, &m->data);
  }
  NetReadResult Read(NetLogoutMessage*) const { return kNetReadOk; }
  NetReadResult Read(NetLoginReplyMessage* m) const {
    m->result = r.Int(16);
    m->request = r.Int(20);
    m->playerId = r.Int(24);
    m->playerNumber = r.Int(28);
    // The reply must answer a login. An accepted one needs a nonzero id and a number from 0 to 5;
    // a refusal must leave both at 0.
    if (m->request != kNetMsgLogin) return kNetReadBadField;
    if (m->result == kNetLoginAccepted)
      return m->playerId != 0 && InRange(m->playerNumber, 0, kNetGamePlayers - 1) ? kNetReadOk
                                                                                  : kNetReadBadField;
    if (m->result != kNetLoginGameClosed && m->result != kNetLoginGameFull) return kNetReadBadField;
    return m->playerId == 0 && m->playerNumber == 0 ? kNetReadOk : kNetReadBadField;
  }
  NetReadResult Read(my_msg_player_vec* m) const {
    if (NetReadResult res = PlayerEntry(16, &m->entry); res != kNetReadOk) return res;
    // PlayerEntry accepts id 0 for empty list slots, but a join or leave has to name a player.
    if (m->entry.playerId == 0) return kNetReadBadSender;
    m->action = r.Int(124);
    return InRange(m->action, kNetPlayerLeft, kNetPlayerJoined) ? kNetReadOk : kNetReadBadField;
  }
  NetReadResult Read(my_msg_player_vec2* m) const {
    // Counts occupied slots, which may have empty ones between them. A seventh occupied slot
    // refuses the whole list, although it has ten slots.
    int filled = 0;
    for (int i = 0; i < kNetPlayerListSlots; ++i) {
      NetPlayerEntry& e = m->slots[i];
      if (NetReadResult res = PlayerEntry(16 + kNetPlayerEntrySize * i, &e); res != kNetReadOk) return res;
      if (e.playerId == 0) continue;
      // The game admits six players, and a list naming one twice is not the server's.
      if (++filled > kNetGamePlayers) return kNetReadBadField;
      // Looks back at the slots already read. Empty ones cannot match, since the current id is
      // nonzero here.
      for (int k = 0; k < i; ++k)
        if (m->slots[k].playerId == e.playerId) return kNetReadBadField;
    }
    return kNetReadOk;
  }
  NetReadResult Read(NetStartMessage*) const { return kNetReadOk; }
  NetReadResult Read(NetMissionDataMessage* m) const {
    // A client's request carries nothing the server reads.
    if (at.side == NetSide::kServer) return kNetReadOk;
    NetMissionData& d = m->mission;
    if (!r.Text(16, d.cityName, false, nullptr) || !r.Text(48, d.missionName, false, nullptr))
      return kNetReadUnterminatedText;
    // The chapter is taken without a range check, while laps must lie in 0 to 500, so 0 laps is
    // accepted.
    d.chapter = r.Int(80);
    d.laps = r.Int(84);
    return InRange(d.laps, 0, kNetMaxLaps) ? kNetReadOk : kNetReadBadField;
  }
  NetReadResult Read(NetPlayerDataMessage* m) const { return PlayerData(16, &m->data); }
  NetReadResult Read(GameLoadedMessage*) const { return kNetReadOk; }
  NetReadResult Read(NetPlayerStateMessage* m) const {
    // At the server this id is read but not compared; the sender to go by is the one in the
    // header. Float values are not judged here either, which leaves NetIsFinite to the code that
    // applies the state.
    m->playerId = r.Int(16);
    m->state.velocity = r.Vector(20);
    m->state.angularVelocity = r.Vector(32);
    m->state.matrix = r.Matrix(44);
    // The server writes the id itself; a relay must speak for the same player.
    if (at.side == NetSide::kClient && m->playerId != header.sender) return kNetReadBadSender;
    return kNetReadOk;
  }
  NetReadResult Read(NetRankingDoneMessage* m) const {
    // The client form ends at byte 16, so reading an id there would go past the buffer. The body's
    // id stays 0 and the sender has to come from the header.
    if (at.side == NetSide::kServer) return kNetReadOk;
    m->playerId = r.Int(16);
    return OwnId(m->playerId);
  }
  NetReadResult Read(NetNewPlayerNumberMessage* m) const {
    m->playerNumber = r.Int(16);
    return InRange(m->playerNumber, 0, kNetGamePlayers - 1) ? kNetReadOk : kNetReadBadField;
  }
  NetReadResult Read(PlayerFinishedMessage* m) const {
    m->playerId = r.Int(16);
    m->value = r.Float(20);
    // Clients send this and the server does not, so the check compares the payload's id with the
    // peer's own.
    return OwnId(m->playerId);
  }
  NetReadResult Read(FinalRankMessage* m) const {
    m->playerId = r.Int(16);
    m->place = r.Int(20);
    m->value = r.Float(24);
    if (m->playerId == 0) return kNetReadBadSender;
    return InRange(m->place, 1, kNetGamePlayers) ? kNetReadOk : kNetReadBadField;
  }
  NetReadResult Read(NetRemovePlayerMessage* m) const {
    // A client leaving a race may only remove itself.
    m->playerId = r.Int(16);
    return OwnId(m->playerId);
  }
  NetReadResult Read(ExitGameMessage*) const { return kNetReadOk; }
};

// Finds the id's index in kBodyIds and returns that variant alternative with default values. It
// recurses through template indices because in_place_index needs a compile-time constant. Id 29,
// for example, matches at index 7, which is NetMissionDataMessage. An id not in the list ends as
// the relay body.
template <std::size_t I = 0>
NetMessageBody BodyFor(std::int32_t id) {
  if constexpr (I < std::size(kBodyIds)) {
    if (kBodyIds[I] == id) return NetMessageBody(std::in_place_index<I>);
    return BodyFor<I + 1>(id);
  } else {
    return NetMessageBody();
  }
}

// Who may appear in the header's sender field.
NetReadResult CheckSender(const NetMsgHeader& h, const NetReceiver& at) {
  // At the server, 0 is accepted even from a peer that already has an id. At a client the rule
  // depends on the message: three ids speak for a player and need a nonzero sender, the others
  // must carry 0.
  if (at.side == NetSide::kServer)
    // A client writes its own id, or 0 before it has one.
    return h.sender == 0 || h.sender == at.peerId ? kNetReadOk : kNetReadBadSender;
  switch (h.id) {
    case kNetMsgPlayerData:       // the data's owner
    case kNetMsgNewPlayerNumber:  // the renumbered player
    case kNetMsgPlayerState:      // the relayed client's own field
      return h.sender != 0 ? kNetReadOk : kNetReadBadSender;
    default:
      return h.sender == 0 ? kNetReadOk : kNetReadBadSender;
  }
}

}  // namespace

// FLT_MAX is a finite number, so NetIsFinite returns true for this placeholder. Code that must
// tell it from a real state has to look at the position.
NetCarState NetNoCarState() {
  NetCarState s;
  s.matrix.SetIdentity();
  s.matrix.t = {FLT_MAX, FLT_MAX, FLT_MAX};
  return s;
}

// One NaN or infinity among the nine rotation values, the two velocities or the position is enough
// to refuse the state.
bool NetIsFinite(const NetCarState& s) {
  auto finite = [](const cVector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  };
  for (float f : s.matrix.m)
    if (!std::isfinite(f)) return false;
  return finite(s.velocity) && finite(s.angularVelocity) && finite(s.matrix.t);
}

// The table has static storage, so the span and the row pointers from NetFindMessageKind stay
// valid for the whole run.
std::span<const NetMessageKind> NetMessageKinds() { return kKinds; }

const NetMessageKind* NetFindMessageKind(std::int32_t id) {
  for (const NetMessageKind& k : kKinds)
    if (k.id == id) return &k;
  return nullptr;
}

// A relay body gives 0, which has no table row; NetWriteMessage returns an empty buffer for it on
// that account.
std::int32_t NetMessageId(const NetMessageBody& body) { return kBodyIds[body.index()]; }

void NetSetText(std::span<char> field, std::string_view text) {
  // Without this, size() - 1 would wrap around for an empty field and the copy would not be
  // bounded.
  if (field.empty()) return;
  std::size_t n = std::min(text.size(), field.size() - 1);
  std::memcpy(field.data(), text.data(), n);
  // Clears the rest of the field, so nothing of an earlier, longer text remains. At least one byte
  // is left for it: a 20-character text in a 16-byte field gives 15 characters and one zero. The
  // text must not overlap the field, as memcpy requires.
  std::memset(field.data() + n, 0, field.size() - n);
}

// The sender is written as given. A client without a login has to pass 0, through NetWireSender,
// because the receiving server accepts just 0 or the peer's own id.
std::vector<std::uint8_t> NetWriteMessage(std::int32_t sender, const NetMessageBody& body, NetSide from) {
  const NetMessageKind* kind = NetFindMessageKind(NetMessageId(body));
  if (!kind) return {};
  std::uint32_t size = from == NetSide::kClient ? kind->clientSize : kind->serverSize;
  // Size 0 marks a direction the id does not travel: a start message written as a client gives an
  // empty buffer, so callers should test for that before sending.
  if (size == 0) return {};
  // The zero fill is part of the format: Text writes no terminators, and unused bytes are not
  // written at all.
  std::vector<std::uint8_t> out(size, 0);
  Writer w(out);
  w.Int(0, sender);
  w.Int(4, kind->id);
  w.Int(8, kind->category);
  w.Int(12, kind->replace);
  std::visit(BodyWriter{w, from}, body);
  return out;
}

const char* NetReadResultText(NetReadResult result) {
  switch (result) {
    case kNetReadOk:
      return "ok";
    case kNetReadRelay:
      return "network-layer message to pass on";
    case kNetReadTruncated:
      return "message shorter than its id's size";
    case kNetReadOversized:
      return "message longer than its id's size";
    case kNetReadUnknownId:
      return "unknown message id";
    case kNetReadBadHeader:
      return "header category or replace flag not the id's";
    case kNetReadBadSender:
      return "message names a player it may not speak for";
    case kNetReadWrongDirection:
      return "message not sent to this side";
    case kNetReadUnterminatedText:
      return "text field without terminator";
    case kNetReadBadField:
      return "field out of range";
  }
  // Reached for a value outside the enum. The switch has no default, so a compiler can warn when a
  // new result lacks its text.
  return "?";
}

NetReadResult NetReadMessage(std::span<const std::uint8_t> bytes, const NetReceiver& at, NetMessage* out,
                             bool* textCut) {
  if (bytes.size() < kNetMsgHeaderSize) return kNetReadTruncated;
  Reader r(bytes);
  NetMsgHeader h{r.Int(0), r.Int(4), r.Int(8), r.Int(12)};
  // Comes before the id lookup, so a category other than the two known ones is a bad header even
  // when the id is unknown too.
  if (h.category != kNetCategoryNetwork && h.category != kNetCategoryGame) return kNetReadBadHeader;
  const NetMessageKind* kind = NetFindMessageKind(h.id);
  if (!kind) {
    // Other network-layer ids are passed on by the server as they came; a
    // client has nothing to do with them.
    if (at.side != NetSide::kServer || h.category != kNetCategoryNetwork) return kNetReadUnknownId;
    if (h.replace != 0) return kNetReadBadHeader;
    if (bytes.size() > kNetMaxMessageSize) return kNetReadOversized;
    if (NetReadResult res = CheckSender(h, at); res != kNetReadOk) return res;
    out->header = h;
    // The body carries none of the received bytes, so the caller must keep the buffer to send it
    // on. textCut is not written on this path.
    out->body = NetRelayMessage{};
    return kNetReadRelay;
  }
  // A known id under the wrong category is refused, not relayed: id 27 with category 0 ends here.
  if (h.category != kind->category || h.replace != kind->replace) return kNetReadBadHeader;
  // The size is that of the sending side, hence the client's size at the server. Mission data is
  // 88 bytes both ways, but ranking done is 16 to the server and 20 to a client.
  std::uint32_t size = at.side == NetSide::kServer ? kind->clientSize : kind->serverSize;
  if (size == 0) return kNetReadWrongDirection;
  if (bytes.size() < size) return kNetReadTruncated;
  if (bytes.size() > size) return kNetReadOversized;
  // Must come before the body is read: the client's check of a player state compares the payload's
  // id with this sender and relies on it being nonzero.
  if (NetReadResult res = CheckSender(h, at); res != kNetReadOk) return res;
  NetMessageBody body = BodyFor(h.id);
  // Collected locally, so the caller's flag changes on success alone, and is then set to false as
  // well as true.
  bool cut = false;
  BodyReader reader{r, h, at, &cut};
  // The variant's current alternative selects the Read overload by its pointer type, so BodyFor
  // must have chosen the right one before this.
  NetReadResult res = std::visit([&](auto& b) { return reader.Read(&b); }, body);
  if (res != kNetReadOk) return res;
  out->header = h;
  out->body = std::move(body);
  if (textCut) *textCut = cut;
  return kNetReadOk;
}
