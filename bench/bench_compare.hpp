// Side-by-side comparisons with a peer library: our run and the peer's run
// alternate (which goes first alternates too, so drift and a busy neighbour
// hit both sides alike), each side's figure is the median of its runs, and
// every comparison ends with one summary line that bench/run.sh collects.
#pragma once

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

constexpr int BENCH_MIN_ROUNDS = 5;  // medians of at least this many runs per side

struct bench_medians {
    double ours;  // median of our runs, in the unit the run functions return
    double peer;  // median of the peer's runs
};

inline double bench_now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

inline double bench_median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}

// Each run function does its own untimed set-up and returns the time (or cost
// per item) of its timed part, so set-up never counts on either side.
template <typename Ours, typename Peer>
bench_medians bench_interleave(int rounds, Ours&& ours, Peer&& peer) {
    rounds = std::max(rounds, BENCH_MIN_ROUNDS);
    std::vector<double> our_runs, peer_runs;
    for (int round = 0; round < rounds; round++) {
        if (round % 2 == 0) {
            our_runs.push_back(ours());
            peer_runs.push_back(peer());
        } else {
            peer_runs.push_back(peer());
            our_runs.push_back(ours());
        }
    }
    return {bench_median(our_runs), bench_median(peer_runs)};
}

// The summary line; figures are times (lower is better), so the speedup is peer / ours.
inline void bench_report(const char* name, const bench_medians& m, const char* unit, double target) {
    printf("bench: %s ours=%.4g%s peer=%.4g%s speedup=%.2f target=%.2f\n", name, m.ours, unit, m.peer, unit,
           m.peer / m.ours, target);
    fflush(stdout);
}
