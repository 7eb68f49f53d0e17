// The undo history at the size limit: undo and redo of a fill over a whole
// 256 x 256 layer (65536 recorded cells), which must each fit in one frame
// (16 ms), and for scale the recording of that fill and the undo of a Load
// that replaced a map painted on all 64 layers.
#include "edit_history.hpp"
#include "map.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int32_t SIDE_CELLS = 256;

map* side_map() {
    map* m = map_alloc(SIDE_CELLS, SIDE_CELLS);
    if (!m) exit(1);
    return m;
}

// The fill's writes as the painting mode makes them: one step, every cell.
void fill_layer(edit_history* h, map* m, int32_t value) {
    hist_begin(h);
    for (int64_t i = 0; i < (int64_t)SIDE_CELLS * SIDE_CELLS; i++) hist_set_tile(h, m, i, value);
    hist_commit(h);
}

void BM_HistoryRecordFill(benchmark::State& state) {
    edit_history h;
    hist_init(&h);
    map* m = side_map();
    int32_t value = 1;
    for (auto _ : state) fill_layer(&h, m, value++);
    state.SetItemsProcessed(state.iterations() * SIDE_CELLS * SIDE_CELLS);
    hist_free(&h);
    map_free(m);
}
BENCHMARK(BM_HistoryRecordFill)->Unit(benchmark::kMillisecond);

// Undo and redo alternate; each is timed on its own.
void undo_redo_fill(benchmark::State& state, bool time_undo) {
    edit_history h;
    hist_init(&h);
    map* m = side_map();
    fill_layer(&h, m, 7);
    for (auto _ : state) {
        if (!time_undo) state.PauseTiming();
        if (!hist_undo(&h, &m)) state.SkipWithError("nothing to undo");
        if (!time_undo) state.ResumeTiming();
        if (time_undo) state.PauseTiming();
        if (!hist_redo(&h, &m)) state.SkipWithError("nothing to redo");
        if (time_undo) state.ResumeTiming();
    }
    if (m->tiles[0] != 7) state.SkipWithError("the fill is not back");
    state.SetItemsProcessed(state.iterations() * SIDE_CELLS * SIDE_CELLS);
    hist_free(&h);
    map_free(m);
}
void BM_HistoryUndoFill(benchmark::State& state) {
    undo_redo_fill(state, true);
}
void BM_HistoryRedoFill(benchmark::State& state) {
    undo_redo_fill(state, false);
}
BENCHMARK(BM_HistoryUndoFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryRedoFill)->Unit(benchmark::kMillisecond);

// A Load over a map painted on every cell of all 64 layers: each undo or redo
// rebuilds one map from its painted cells and keeps the other's.
void BM_HistoryUndoFullLoad(benchmark::State& state) {
    edit_history h;
    hist_init(&h);
    map* m = side_map();
    for (int64_t i = 0; i < (int64_t)MAP_LAYERS * SIDE_CELLS * SIDE_CELLS; i++) m->tiles[i] = 1 + (int32_t)(i % 7);
    hist_replace_map(&h, &m, side_map());
    for (auto _ : state) {
        if (!hist_undo(&h, &m)) state.SkipWithError("nothing to undo");
        state.PauseTiming();
        if (!hist_redo(&h, &m)) state.SkipWithError("nothing to redo");
        state.ResumeTiming();
    }
    hist_free(&h);
    map_free(m);
}
BENCHMARK(BM_HistoryUndoFullLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
