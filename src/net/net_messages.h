#pragma once
// The race's wire format: fixed-size messages of packed little-endian fields,
// each behind one 16-byte header. Host and clients share nothing else, so both
// sides write and read every message through this unit only.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "core/math.h"

// Session identity, the same on every machine.
struct NetGuid {
  std::uint32_t data1;
  std::uint16_t data2, data3;
  std::uint8_t data4[8];
};
inline constexpr NetGuid kNetApplicationGuid = {
    0xEDE9493Eu, 0x6AC8, 0x4F15, {0x8D, 0x01, 0x8B, 0x16, 0x32, 0x00, 0xB9, 0x66}};
// The port the host serves on, a client connects to and a host search sends from.
inline constexpr int kNetPort = 666;
// The host renames the session to its player's name once it runs.
inline constexpr char kNetSessionName[] = "DP8Server Session";
inline constexpr int kNetSessionPlayerLimit = 10;
inline constexpr int kNetGamePlayers = 6;

// Flags of the transport's send; the time-out is always 0.
enum NetSendMode : std::uint32_t {
  kNetSendSynchronous = 0x80000000u,            // DPNSEND_SYNC
  kNetSendGuaranteed = 0x88u,                   // DPNSEND_GUARANTEED | DPNSEND_PRIORITY_HIGH
  kNetSendSynchronousGuaranteed = 0x80000088u,  // both
};

// A network-layer message of another id goes on to every player as it came.
inline constexpr std::uint32_t kNetRelaySendMode = kNetSendSynchronous;

enum NetMsgId : std::int32_t {
  kNetMsgLogin = 1,
  kNetMsgLogout = 3,
  kNetMsgLoginReply = 4,
  kNetMsgPlayerChange = 22,  // my_msg_player_vec
  kNetMsgPlayerList = 25,    // my_msg_player_vec2
  kNetMsgStart = 27,
  kNetMsgMissionData = 29,
  kNetMsgPlayerData = 30,
  MY_MSG_GAME_LOADED = 31,
  kNetMsgPlayerState = 33,
  kNetMsgRankingDone = 34,
  kNetMsgNewPlayerNumber = 36,
  kNetMsgPlayerFinished = 38,
  kNetMsgFinalRank = 39,
  kNetMsgRemovePlayer = 40,
  kNetMsgExitGame = 41,
};

// Network-layer messages are handled at once by the receiving handler; game
// messages go through the receiver's queue to the per-frame dispatcher.
enum NetMsgCategory : std::int32_t { kNetCategoryNetwork = 0, kNetCategoryGame = 1 };

enum class NetSide { kClient, kServer };

inline constexpr std::size_t kNetMsgHeaderSize = 16;
inline constexpr std::size_t kNetPlayerDataSize = 84;
inline constexpr std::size_t kNetPlayerEntrySize = 108;
inline constexpr std::size_t kNetMissionDataSize = 72;
inline constexpr std::size_t kNetCarStateSize = 72;
inline constexpr int kNetPlayerListSlots = 10;
// The largest message (the player list); also the bound on a relayed one.
inline constexpr std::size_t kNetMaxMessageSize = 1096;
inline constexpr std::int32_t kNetMaxLaps = 500;
inline constexpr std::int32_t kNetDefaultLaps = 3;
// A network race always starts with this chapter number.
inline constexpr std::int32_t kNetRaceChapter = 10;

// A client without a login has no player id; on the wire it writes 0.
inline constexpr std::int32_t kNetNoPlayerId = -1;
inline constexpr std::int32_t NetWireSender(std::int32_t playerId) {
  return playerId == kNetNoPlayerId ? 0 : playerId;
}

struct NetMsgHeader {
  std::int32_t sender = 0;  // the player the message speaks for; 0 from the server
  std::int32_t id = 0;
  std::int32_t category = 0;
  std::int32_t replace = 0;  // 1: the receiver drops queued messages of the same id and sender
};

enum NetLobbyStatus : std::int32_t {
  kNetStatusJoined = 0,
  kNetStatusReady = 1,
  kNetStatusChoosingCar = 2,
  kNetStatusRaceStarting = 3,
};

// Text fields are NUL-terminated inside their fixed size.
struct NetPlayerData {
  char carName[32] = {};
  cMatrix carMatrix;
  std::int32_t status = kNetStatusJoined;
};

struct NetPlayerEntry {
  std::int32_t playerId = 0;  // 0 marks an empty slot of the player list
  char playerName[16] = {};
  NetPlayerData data;
  std::int32_t playerNumber = 0;  // 0-based join order, kept without gaps
};

struct NetMissionData {
  char cityName[32] = {};
  char missionName[32] = {};
  std::int32_t chapter = 0;  // receivers do not read it
  std::int32_t laps = 0;
};

struct NetCarState {
  cVector velocity;
  cVector angularVelocity;
  cMatrix matrix;
};

// What a receiver holds for a player whose state has not arrived: at rest,
// unrotated, and placed as far out as a float goes.
NetCarState NetNoCarState();
// Car states are applied to physics bodies; the format does not exclude
// non-finite values, so the race code asks before it applies one.
bool NetIsFinite(const NetCarState& state);

// Message bodies, one per id.
struct NetLoginMessage {
  char playerName[16] = {};
  char secondName[280] = {};  // sent empty
  NetPlayerData data;         // carMatrix zero
};
struct NetLogoutMessage {};
enum NetLoginResult : std::int32_t { kNetLoginAccepted = 1, kNetLoginGameClosed = 2, kNetLoginGameFull = 3 };
struct NetLoginReplyMessage {
  std::int32_t result = kNetLoginAccepted;
  std::int32_t request = kNetMsgLogin;  // the id of the answered request
  std::int32_t playerId = 0;            // accepted only
  std::int32_t playerNumber = 0;        // accepted only
};
enum NetPlayerAction : std::int32_t { kNetPlayerLeft = 0, kNetPlayerJoined = 1 };
struct my_msg_player_vec {
  NetPlayerEntry entry;
  std::int32_t action = kNetPlayerJoined;
};
struct my_msg_player_vec2 {
  NetPlayerEntry slots[kNetPlayerListSlots];  // the server's list in order, then empty slots
};
struct NetStartMessage {};
// From a client a request (mission all zero); from the server the hosted race.
struct NetMissionDataMessage {
  NetMissionData mission;
};
// The data's owner is the header's sender.
struct NetPlayerDataMessage {
  NetPlayerData data;
};
struct GameLoadedMessage {};
struct NetPlayerStateMessage {
  std::int32_t playerId = 0;  // written by the server when it relays
  NetCarState state;
};
// 16 bytes from a client (no payload), 20 from the server.
struct NetRankingDoneMessage {
  std::int32_t playerId = 0;
};
// The renumbered player is the header's sender.
struct NetNewPlayerNumberMessage {
  std::int32_t playerNumber = 0;
};
struct PlayerFinishedMessage {
  std::int32_t playerId = 0;
  float value = 0;  // the finishing time, as the race passes it
};
struct FinalRankMessage {
  std::int32_t playerId = 0;
  std::int32_t place = 0;  // 1 for the winner
  float value = 0;
};
struct NetRemovePlayerMessage {
  std::int32_t playerId = 0;
};
struct ExitGameMessage {};
// A network-layer message of another id, which the server sends on unchanged.
struct NetRelayMessage {};

using NetMessageBody =
    std::variant<NetRelayMessage, NetLoginMessage, NetLogoutMessage, NetLoginReplyMessage, my_msg_player_vec,
                 my_msg_player_vec2, NetStartMessage, NetMissionDataMessage, NetPlayerDataMessage,
                 GameLoadedMessage, NetPlayerStateMessage, NetRankingDoneMessage, NetNewPlayerNumberMessage,
                 PlayerFinishedMessage, FinalRankMessage, NetRemovePlayerMessage, ExitGameMessage>;

struct NetMessage {
  NetMsgHeader header;
  NetMessageBody body;
};

// One row of the message table. A size of 0 means that side never sends the id.
struct NetMessageKind {
  std::int32_t id;
  const char* name;
  std::int32_t category;
  std::int32_t replace;
  std::uint32_t clientSize;  // sent by a client to the server
  std::uint32_t serverSize;  // sent by the server to clients
  std::uint32_t clientMode;
  std::uint32_t serverMode;
};
std::span<const NetMessageKind> NetMessageKinds();
// Null for an id the format does not have.
const NetMessageKind* NetFindMessageKind(std::int32_t id);
// The message id of a body (0 for a relay).
std::int32_t NetMessageId(const NetMessageBody& body);

// Copies text into a fixed field, cut to leave room for the terminator.
void NetSetText(std::span<char> field, std::string_view text);

// Builds the message as the given side sends it: a zero-filled buffer of the
// id's size, the header's id, category and replace from the table, every field
// at its offset. Texts are cut to their field with the terminator. Empty when
// that side never sends the body's id (or for a relay, which is sent as received).
std::vector<std::uint8_t> NetWriteMessage(std::int32_t sender, const NetMessageBody& body, NetSide from);

enum NetReadResult {
  kNetReadOk = 0,
  kNetReadRelay,      // the server sends the buffer on unchanged; header checked, body empty
  kNetReadTruncated,  // shorter than the header or than the id's size
  kNetReadOversized,  // longer than the id's size
  kNetReadUnknownId,
  kNetReadBadHeader,  // category or replace not the id's
  kNetReadBadSender,  // the header or payload names a player it may not
  kNetReadWrongDirection,
  kNetReadUnterminatedText,
  kNetReadBadField,  // a value outside the range the format gives it
};
const char* NetReadResultText(NetReadResult result);

// What the receiving side knows of the peer the buffer came from. The reader
// cannot see the player list: whoever handles a message still looks up the
// players it names and ignores those not listed (a peer that has not logged
// in yet among them).
struct NetReceiver {
  NetSide side = NetSide::kClient;
  // At the server: the transport's id of the sending player (never 0). A
  // client hears only the server and leaves it 0.
  std::int32_t peerId = 0;
};

// Reads a received buffer. Anything but kNetReadOk and kNetReadRelay leaves
// *out untouched. A login's names without a terminator are cut to their
// field (as the server copies them) and *textCut says so.
NetReadResult NetReadMessage(std::span<const std::uint8_t> bytes, const NetReceiver& at, NetMessage* out,
                             bool* textCut = nullptr);
