#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/cancel.h"

namespace vexo::probe {

// A fixed number of slots shared by the tasks of a run; a waiter gives up
// when the run is cancelled.
class SlotPool {
 public:
  explicit SlotPool(int slots) : free_(slots) {}
  SlotPool(const SlotPool&) = delete;
  SlotPool& operator=(const SlotPool&) = delete;

  // Waits for a free slot or the end of the token; true with a slot held.
  bool acquire(const CancelToken& token);
  void release();

  // Waits until `count` tasks are waiting for a slot at once; false when
  // that did not happen within `limit`. Lets a caller know that a task is
  // held back rather than merely not started yet.
  bool waitForWaiting(int count, std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int free_;
  int waiting_ = 0;
};

// Gives a held slot back on every way out of a task.
class SlotHold {
 public:
  explicit SlotHold(SlotPool& pool) : pool_(pool) {}
  SlotHold(const SlotHold&) = delete;
  SlotHold& operator=(const SlotHold&) = delete;
  ~SlotHold() { pool_.release(); }

 private:
  SlotPool& pool_;
};

}  // namespace vexo::probe
