// Stand-in: networking is off; nothing is sent and no session exists.
#include "net/net_services.h"

// Holds the multiplayer layer's global state behind calls with empty or constant bodies, so the
// game can call them at any time; Logout clears gNetLoggedIn, which IsLoggedIn reads back, and
// nothing else changes here.
cNetClient gNetClient;
cNetServer gNetServer;
std::int32_t gNetworkingOn = 0;
std::int32_t gNetHosting = 0;
std::int32_t gNetLoggedIn = 0;
std::int32_t gNetOwnPlayerId = 0;
NetPlayer gNetOwnSend;
NetPlayer gNetPlayers[kMaxNetPlayers];
std::mutex gNetPlayerListLock;

int allPlayersRankingDone() { return 1; }
void cNetClient::Send(const void*, std::uint32_t, std::uint32_t, std::uint32_t) {}
int cNetClient::IsLoggedIn() { return gNetLoggedIn; }
void cNetClient::Logout() { gNetLoggedIn = 0; }
void cNetClient::Shutdown() {}
void cNetServer::Shutdown() {}
void netCleanup() {}
void netStartUp() {}
