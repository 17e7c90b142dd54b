// The resource builder over the skin's sources, as the build runs it: read and paint everything,
// then write the container. It runs on every build that touches resources/; goal: under 5 s. Three
// builds; one in the smoke run (DISQORA_BENCH_SMOKE).
#include "bench/support/BenchSupport.h"
#include "gp/src/Common/Init_GP.h"
#include "kgl/src/Lib_KGL.h"
#include "qvxml/src/Init_XML.h"
#include "tools/ResourceBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

void BM_BuildSkinContainer(benchmark::State& state)
{
    // A folder of its own, so that runs side by side never share the output.
    std::string pattern = (std::filesystem::temp_directory_path() / "disqora-bench-skin-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    QV::GP::Lib::init(0x1050001, 69);
    QV::XML::Lib::init(0x1000002, 69);
    QV::KGL::Lib::init(QV::KGL::Lib::getCompiledVersion(), QV::KGL::Lib::getCompiledFlavour());
    const std::string output = (folder / "DisqoraStudio.vrc").string();
    for (auto _ : state)
    {
        tools::ResourceBuilder builder(std::string(DISQORA_SOURCE_DIR) + "/resources",
                                       tools::ResourceBuilder::defaultFontFolder());
        if (!builder.build() || !builder.write(output))
        {
            state.SkipWithError(builder.error().c_str());
            break;
        }
        state.counters["bytes"] = double(std::filesystem::file_size(output));
    }
    std::filesystem::remove_all(folder);
    QV::KGL::Lib::deInit();
    QV::XML::Lib::deInit();
    QV::GP::Lib::deInit();
}

} // namespace

BENCHMARK(BM_BuildSkinContainer)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::smokeRun() ? 1 : 3);
