// FormatFloat and FloatToStr per call on the kinds of values a device catalog holds: whole numbers,
// values with a few decimals, and sums such as 1.5 + 0.1 * r whose shortest text has 16-17 digits.
#include "platform/numformat.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kValueCount = 1024; // a power of two, cycled through by a mask

enum ValueKind { kWhole, kFewDecimals, kLongShortest };
constexpr std::array<const char*, 3> kValueKindNames = {"whole", "few decimals", "long shortest"};

const std::vector<double>& Values(ValueKind kind) {
    static const std::array<std::vector<double>, 3> values = [] {
        std::array<std::vector<double>, 3> sets;
        for (std::size_t i = 0; i < kValueCount; ++i) {
            const int r = static_cast<int>(i % 20);
            const int t = static_cast<int>(i / 20);
            sets[kWhole].push_back(static_cast<double>(i % 3 == 0 ? 400 + r * 100 : t * 7 + r));
            sets[kFewDecimals].push_back(i % 2 == 0 ? 10.25 + r : 1000 + t * 0.25);
            sets[kLongShortest].push_back(i % 2 == 0 ? 1.5 + r * 0.1 : 0.25 + r * 0.137 + t);
        }
        return sets;
    }();
    return values[kind];
}

constexpr std::array<const char*, 4> kPatterns = {"0", "0.#", "0.###", "0.####"};

// Arguments: the pattern and the kind of values.
void BM_FormatFloat(benchmark::State& state) {
    const std::string pattern = kPatterns[state.range(0)];
    const auto kind = static_cast<ValueKind>(state.range(1));
    const std::vector<double>& values = Values(kind);
    platform::SetDecimalSeparator(',');
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::FormatFloat(pattern, values[i++ % kValueCount]));
    state.SetLabel("\"" + pattern + "\" " + kValueKindNames[kind]);
}
BENCHMARK(BM_FormatFloat)->ArgsProduct({{0, 1, 2, 3}, {kWhole, kFewDecimals, kLongShortest}});

// Argument: the kind of values.
void BM_FloatToStr(benchmark::State& state) {
    const auto kind = static_cast<ValueKind>(state.range(0));
    const std::vector<double>& values = Values(kind);
    platform::SetDecimalSeparator(',');
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::FloatToStr(values[i++ % kValueCount]));
    state.SetLabel(kValueKindNames[kind]);
}
BENCHMARK(BM_FloatToStr)->DenseRange(kWhole, kLongShortest);

} // namespace

BENCHMARK_MAIN();
