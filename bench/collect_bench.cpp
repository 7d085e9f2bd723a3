// Times the local collection on this machine: a plain program, so that the
// same measurement runs natively and as the Windows build under Wine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "netinfo/local.h"

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  using Clock = std::chrono::steady_clock;
  std::vector<double> millis;
  std::size_t adapters = 0;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    vexo::netinfo::Info info = vexo::netinfo::collectLocal();
    millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    adapters = info.Adapters.size();
  }
  std::sort(millis.begin(), millis.end());
  std::printf("collectLocal: %d runs, %zu adapters: min %.2f ms, median %.2f ms, max %.2f ms\n",
              runs, adapters, millis.front(), millis[millis.size() / 2], millis.back());
  return 0;
}
