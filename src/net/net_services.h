#pragma once
// What the game controller uses of the multiplayer layer.
#include <cstdint>
#include <mutex>

// 1 when every player record has its ranking-done flag.
int allPlayersRankingDone();

class cNetClient {
 public:
  void Send(const void* buffer, std::uint32_t size, std::uint32_t priority, std::uint32_t flags);
  int IsLoggedIn();
  void Logout();
  void Shutdown();
};
extern cNetClient gNetClient;

class cNetServer {
 public:
  void Shutdown();
};
extern cNetServer gNetServer;

void netCleanup();
void netStartUp();

// A player's place as the race messages carry it.
struct NetPlayer {
  float position[3] = {};
  float vector1[3] = {};
  float vector2[3] = {};
};
constexpr int kMaxNetPlayers = 6;

extern std::int32_t gNetworkingOn;
extern std::int32_t gNetHosting;
extern std::int32_t gNetLoggedIn;
extern std::int32_t gNetOwnPlayerId;
extern NetPlayer gNetOwnSend;
extern NetPlayer gNetPlayers[kMaxNetPlayers];
extern std::mutex gNetPlayerListLock;

constexpr std::uint32_t kNetLeaveMessageId = 40;
constexpr std::uint32_t kNetLeaveSendFlags = 0x88;
