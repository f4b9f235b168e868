// The single-thread limit of quote ingest (see ingest_limit.h) for 200,
// 2,000 and 20,000 instruments: the median of three runs each.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/ingest_limit.h"

int main(int argc, char** argv) {
  std::vector<size_t> sizes = {200, 2000, 20000};
  if (argc > 1) sizes = {static_cast<size_t>(std::atoi(argv[1]))};
  for (size_t n : sizes) {
    const uint64_t quotes = std::max<uint64_t>(2000000, n * 20);
    std::vector<double> runs;
    for (int r = 0; r < 3; ++r) runs.push_back(ingest_limit::MeasureRate(n, quotes));
    std::sort(runs.begin(), runs.end());
    std::printf("instruments %6zu: limit %10.0f quotes/s (runs %.0f / %.0f / %.0f)\n", n, runs[1], runs[0], runs[1],
                runs[2]);
  }
  return 0;
}
