#include "fuzz_netmsg_input.h"

#include <span>

#include "net/net_messages.h"

namespace {

constexpr int32_t kPeer = 0x2A;
constexpr int32_t kOther = 0x3B;

void CheckSide(std::span<const uint8_t> bytes, const NetReceiver& at, NetSide from, bool* loaded) {
  NetMessage got;
  NetReadResult result = NetReadMessage(bytes, at, &got);
  if (result == kNetReadRelay) {
    if (bytes.size() > kNetMaxMessageSize) __builtin_trap();
    *loaded = true;
    return;
  }
  if (result != kNetReadOk) return;
  *loaded = true;
  std::vector<uint8_t> again = NetWriteMessage(got.header.sender, got.body, from);
  if (again.size() != bytes.size()) __builtin_trap();
  NetMessage second;
  if (NetReadMessage(again, at, &second) != kNetReadOk) __builtin_trap();
  if (NetWriteMessage(second.header.sender, second.body, from) != again) __builtin_trap();
}

NetPlayerEntry Entry(int32_t id, const char* name, int32_t number) {
  NetPlayerEntry e;
  e.playerId = id;
  NetSetText(e.playerName, name);
  NetSetText(e.data.carName, "HOVER_GT");
  e.data.carMatrix.SetIdentity();
  e.data.status = kNetStatusReady;
  e.playerNumber = number;
  return e;
}

}  // namespace

bool fuzz_netmsg_one(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  bool loaded = false;
  CheckSide(bytes, {NetSide::kServer, kPeer}, NetSide::kClient, &loaded);
  CheckSide(bytes, {NetSide::kClient, 0}, NetSide::kServer, &loaded);
  return loaded;
}

std::vector<std::vector<uint8_t>> fuzz_netmsg_seeds() {
  NetLoginMessage login;
  NetSetText(login.playerName, "Ann");
  NetSetText(login.data.carName, "RAPTOR");
  my_msg_player_vec2 list;
  list.slots[0] = Entry(kPeer, "Ann", 0);
  list.slots[1] = Entry(kOther, "Bob", 1);
  NetMissionDataMessage mission;
  NetSetText(mission.mission.cityName, "Harbour");
  NetSetText(mission.mission.missionName, "mp_race01.scm");
  mission.mission.chapter = kNetRaceChapter;
  mission.mission.laps = kNetDefaultLaps;
  NetPlayerStateMessage state{kOther, NetNoCarState()};
  state.state.velocity = {100.0f, 0.0f, -2500.0f};
  NetPlayerDataMessage playerData{Entry(kPeer, "", 0).data};
  const NetSide c = NetSide::kClient, s = NetSide::kServer;
  const struct {
    NetSide from;
    int32_t sender;
    NetMessageBody body;
  } samples[] = {
      {c, 0, login},
      {c, kPeer, NetLogoutMessage{}},
      {s, 0, NetLoginReplyMessage{kNetLoginAccepted, kNetMsgLogin, kPeer, 1}},
      {s, 0, my_msg_player_vec{Entry(kOther, "Bob", 1), kNetPlayerJoined}},
      {s, 0, list},
      {s, 0, NetStartMessage{}},
      {c, kPeer, NetMissionDataMessage{}},
      {s, 0, mission},
      {c, kPeer, playerData},
      {s, kOther, playerData},
      {c, kPeer, GameLoadedMessage{}},
      {c, kPeer, NetPlayerStateMessage{0, state.state}},
      {s, kOther, state},
      {c, kPeer, NetRankingDoneMessage{}},
      {s, 0, NetRankingDoneMessage{kOther}},
      {s, kOther, NetNewPlayerNumberMessage{0}},
      {c, kPeer, PlayerFinishedMessage{kPeer, 61.5f}},
      {s, 0, FinalRankMessage{kOther, 1, 61.5f}},
      {c, kPeer, NetRemovePlayerMessage{kPeer}},
      {s, 0, ExitGameMessage{}},
  };
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& sample : samples)
    seeds.push_back(NetWriteMessage(sample.sender, sample.body, sample.from));
  // A network-layer message of an id the server only passes on.
  std::vector<uint8_t> relay(24, 0);
  relay[0] = kPeer;
  relay[4] = 9;
  seeds.push_back(relay);
  return seeds;
}
