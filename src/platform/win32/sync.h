#pragma once
// One lock and one condition for every waitable state of the layer (events,
// ended threads, message queues), so a wait on several of them is a single
// condition wait. Internal to the platform layer.
#include <condition_variable>
#include <mutex>

namespace win32::detail {

std::mutex& SyncLock();
std::condition_variable& SyncChanged();

// True when the calling thread's queue holds a message; SyncLock is held.
bool QueueHasMessageLocked();
// Moves pending window-system events into the main thread's queue (main thread only).
void PumpWindowEvents();
bool IsMainThread();

}  // namespace win32::detail
