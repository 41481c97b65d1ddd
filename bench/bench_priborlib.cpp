// Lookups, numbering and Update over generated catalogs; each should grow linearly with the size.
#include "catalog/priborlib.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

using catalog::TPriborLib;

namespace {

constexpr int kRowsPerType = 10;
constexpr int kTypesPerSupplier = 10;

std::string TypeName(int i) {
    return "Type " + std::to_string(i);
}

// A catalog of n types numbered 2 .. n + 1 (so NewNumberTip looks at every type), every tenth
// sectional, ten types per supplier; built once per size and shared by the benchmarks.
TPriborLib& Catalog(int n) {
    static std::map<int, std::unique_ptr<TPriborLib>> catalogs;
    auto& lib = catalogs[n];
    if (!lib) {
        lib = TPriborLib::NewInstance();
        for (int i = 0; i < n; ++i) {
            auto* pribor = lib->Add();
            pribor->SetSekcPribor(i % 10 == 0);
            pribor->SetTip(i + 2);
            pribor->SetNameP(TypeName(i));
            pribor->SetPostavka("Supplier " + std::to_string(i / kTypesPerSupplier));
            for (int r = 0; r < kRowsPerType; ++r)
                pribor->Add(false)->SetKwt(0.5 + r);
        }
        lib->Update();
    }
    return *lib;
}

void SizeArgs(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN);
}

void BM_Update(benchmark::State& state) {
    auto& lib = Catalog(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(lib.Update());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Update)->Apply(SizeArgs)->Unit(benchmark::kMillisecond);

// The last type: the exact search walks the whole list before it finds it.
void BM_GetPriborClassByName_Hit(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto& lib = Catalog(n);
    const std::string name = TypeName(n - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(lib.GetPriborClassByName(name, 0));
    state.SetComplexityN(n);
}
BENCHMARK(BM_GetPriborClassByName_Hit)->Apply(SizeArgs)->Unit(benchmark::kMicrosecond);

// No key and no prefix matches: both walks run to the end.
void BM_GetPriborClassByName_Miss(benchmark::State& state) {
    auto& lib = Catalog(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(lib.GetPriborClassByName("Missing type", 0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GetPriborClassByName_Miss)->Apply(SizeArgs)->Unit(benchmark::kMicrosecond);

void BM_GetPriborClassByTipName(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto& lib = Catalog(n);
    const std::string name = TypeName(n - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(lib.GetPriborClassByTipName(name, n + 1, 0));
    state.SetComplexityN(n);
}
BENCHMARK(BM_GetPriborClassByTipName)->Apply(SizeArgs)->Unit(benchmark::kMicrosecond);

void BM_NewNumberTip(benchmark::State& state) {
    auto& lib = Catalog(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(lib.NewNumberTip());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NewNumberTip)->Apply(SizeArgs)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
