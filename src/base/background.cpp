#include "base/background.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vexo {

namespace {

struct BackgroundThread {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> ended;
};

struct BackgroundThreads {
  std::mutex mutex;
  std::vector<BackgroundThread> threads;
};

// Joins the threads whose work has ended; one that is still working is
// left alone. A thread whose work has ended is at most leaving, so joining
// it is quick.
void joinEnded(BackgroundThreads& all) {
  auto ended = std::partition(all.threads.begin(), all.threads.end(),
                              [](const BackgroundThread& t) { return !t.ended->load(); });
  for (auto it = ended; it != all.threads.end(); ++it)
    it->thread.join();
  all.threads.erase(ended, all.threads.end());
}

// Never destroyed: a thread still working when the program ends is ended
// with it, and a joinable std::thread must not be destroyed. Those that
// have finished are joined on the way out, so none is left unaccounted.
BackgroundThreads& backgroundThreads() {
  static auto* threads = [] {
    auto* created = new BackgroundThreads;
    std::atexit([] {
      BackgroundThreads& all = backgroundThreads();
      std::lock_guard lock(all.mutex);
      joinEnded(all);
    });
    return created;
  }();
  return *threads;
}

}  // namespace

Error runInBackground(std::function<void()> work) {
  BackgroundThreads& all = backgroundThreads();
  std::lock_guard lock(all.mutex);
  joinEnded(all);

  auto flag = std::make_shared<std::atomic<bool>>(false);
  try {
    // Room first, so that a thread once made always finds its place.
    all.threads.reserve(all.threads.size() + 1);
    std::thread thread([work = std::move(work), flag] {
      work();
      flag->store(true);
    });
    all.threads.push_back({std::move(thread), std::move(flag)});
  } catch (const std::system_error& e) {
    return Error::make(e.what());
  } catch (const std::bad_alloc&) {
    return Error::make("out of memory");
  }
  return {};
}

}  // namespace vexo
