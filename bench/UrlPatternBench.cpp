/*
 * Times the URL pattern matcher and the MIME type parser with Google Benchmark, each pattern
 * compiled outside its timed loop except in the benchmark that times compiling itself, and
 * DoNotOptimize keeping every result from being discarded.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "web/MimeType.h"
#include "web/UrlPattern.h"

using namespace kesto::web;

namespace {

// A remote grant's pattern is compiled once and tested against every calling page's URL.
void url_pattern_test_matching_url(benchmark::State& state)
{
    // Compiled once before the loop, so each iteration times only `test`.
    auto const pattern = UrlPattern::create(std::string("https://*.example.com/tours/:id/*")).value();
    std::string const url = "https://app.example.com/tours/42/crew?tab=schedule#today";
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern.test(url));
}
BENCHMARK(url_pattern_test_matching_url);

void url_pattern_test_foreign_url(benchmark::State& state)
{
    auto const pattern = UrlPattern::create(std::string("https://*.example.com/tours/:id/*")).value();
    // A different host, so this times how fast a URL that fails to match is turned away.
    std::string const url = "https://elsewhere.test/some/long/path/that/does/not/match?with=a&query=string";
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern.test(url));
}
BENCHMARK(url_pattern_test_foreign_url);

void url_pattern_exec(benchmark::State& state)
{
    auto const pattern = UrlPattern::create(std::string("https://*.example.com/tours/:id/*")).value();
    // The same pattern and URL as the matching test, so the two timings compare `exec` with
    // `test`.
    std::string const url = "https://app.example.com/tours/42/crew?tab=schedule#today";
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern.exec(url));
}
BENCHMARK(url_pattern_exec);

void url_pattern_create(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(UrlPattern::create(std::string("https://*.example.com/tours/:id/*")));
}
BENCHMARK(url_pattern_create);

// A long path through a wildcard: the cost grows with the length, linearly.
void url_pattern_test_long_url(benchmark::State& state)
{
    auto const pattern = UrlPattern::create(std::string("https://example.com/*")).value();
    std::string const url = "https://example.com/" + std::string(state.range(0), 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern.test(url));
    // Lets the complexity fit use the path length as N.
    state.SetComplexityN(state.range(0));
}
// Path lengths 64, 512, 4096, 32768 and 262144 (64 times 8 up to four times), fitted against a
// linear curve.
BENCHMARK(url_pattern_test_long_url)->RangeMultiplier(8)->Range(64, 64 << 12)->Complexity(benchmark::oN);

void mime_type_parse_content_type(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parse_mime_type("application/json; charset=\"utf-8\""));
}
BENCHMARK(mime_type_parse_content_type);

}
