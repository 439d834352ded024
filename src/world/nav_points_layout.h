#pragma once
// Byte layout of NavPoints.dat, shared by its reader and the fixture writer.
// Little-endian, every field 4 bytes: the map frame, the node count, the
// nodes, then for each node in file order its links.
#include <cstddef>

constexpr std::size_t kNavMapMinimum = 0;  // 3 floats: smallest world x, y, z of the map
constexpr std::size_t kNavMapMaximum = 12;
constexpr std::size_t kNavMapSize = 24;  // world size the map picture covers
constexpr std::size_t kNavNodeCount = 36;
constexpr std::size_t kNavNodes = 40;

constexpr std::size_t kNavNodeSize = 20;
constexpr std::size_t kNavNodeId = 0;
constexpr std::size_t kNavNodePosition = 4;  // 3 floats, mm
constexpr std::size_t kNavNodeValue = 16;

// A link block: its count, then that many links.
constexpr std::size_t kNavLinkCountSize = 4;
constexpr std::size_t kNavLinkSize = 8;
constexpr std::size_t kNavLinkTarget = 0;  // the target node's id
constexpr std::size_t kNavLinkCost = 4;
