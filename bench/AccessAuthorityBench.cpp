#include <benchmark/benchmark.h>

#include "acl/AccessAuthority.h"
#include "acl/CustomSchemeRegistry.h"
#include "acl/LabelGlob.h"
#include "acl/OriginClassifier.h"

using namespace kesto;
using namespace kesto::acl;

namespace {

std::unique_ptr<AccessAuthority> application_authority()
{
    return std::move(AccessAuthority::create(build_permission_tables().value()).value());
}

}

// The per-call check of a granted command: one map search, one grant, one label match.
static void BM_AuthorizeGranted(benchmark::State& state)
{
    auto authority = application_authority();
    auto const origin = CallOrigin::local();
    for (auto _ : state)
        benchmark::DoNotOptimize(authority->authorize("plugin:window|inner_size", "main", "main", origin));
}
BENCHMARK(BM_AuthorizeGranted);

// A refusal builds its message.
static void BM_AuthorizeRefused(benchmark::State& state)
{
    auto authority = application_authority();
    auto const origin = CallOrigin::local();
    for (auto _ : state)
        benchmark::DoNotOptimize(authority->authorize("plugin:window|set_title", "main", "main", origin));
}
BENCHMARK(BM_AuthorizeRefused);

static void BM_ClassifyOrigin(benchmark::State& state)
{
    CustomSchemeRegistry schemes;
    OriginClassifier const classifier(web::parse_url("https://app.talvo.example/").value(), schemes);
    auto const page = web::parse_url("https://app.talvo.example/tours/12?view=map").value();
    for (auto _ : state)
        benchmark::DoNotOptimize(classifier.classify(page));
}
BENCHMARK(BM_ClassifyOrigin);

// The worst shape for the star backtracking: many stars, a long label, no match.
static void BM_LabelGlobManyStars(benchmark::State& state)
{
    auto glob = LabelGlob::compile("a*a*a*a*a*b").value();
    std::string const label(static_cast<std::size_t>(state.range(0)), 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(glob.matches(label));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LabelGlobManyStars)->Range(16, 4096)->Complexity();

// Building the tables and the authority once at start-up.
static void BM_BuildAuthority(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(application_authority());
}
BENCHMARK(BM_BuildAuthority);
