#pragma once
// Stand-in: the level of the running game; its cells, lists and loaders come with the world.
class cLevel {};
