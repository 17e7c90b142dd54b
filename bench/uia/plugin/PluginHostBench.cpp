// The plug-in host's share of the main thread, with the test plug-in: one null-event round of the
// 100 ms timer and one paint of a 1000x600 plug-in area (goal: each well under 2 ms).
#include "gp/src/FileTypeManager.h"
#include "uia/src/draw/DeviceContext.h"
#include "uia/src/plugin/HostContext.h"
#include "uia/src/plugin/PlugInManager.h"

#include "tests/support/ManualTimers.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{

using QV::UIA::NPH::HostContext;
using QV::UIA::NPH::PlugInManager;

// A bundle of the benchmark's plug-in, loaded and opened windowless over a 1000x600 area.
struct BenchHost
{
    // Sets up the plug-in in dependent steps: file types, temporary folder, plug-in setting,
    // bundle, then load and open. A benchmark must check m_open before using the context.
    BenchHost()
    {
        QV::GP::FileTypeManager::init();
        // mkdtemp writes the unique name over the six X characters, so it needs a mutable string;
        // on failure m_dir stays empty.
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-pluginXXXXXX").string();
        m_dir = mkdtemp(pattern.data()) ? pattern : std::string();
        m_library = dlopen(DISQORA_BENCH_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        reinterpret_cast<void (*)(const char*, int)>(dlsym(m_library, "TestPlugin_Set"))("quiet", 1);
        const std::filesystem::path bundle = std::filesystem::path(m_dir) / "Plug-Ins" / "Player.plugin";
        std::filesystem::create_directories(bundle);
        // The temporary stream closes at the end of this statement, so the manifest is fully
        // written before the folder is loaded.
        std::ofstream(bundle / "Manifest") << "package=NSPL\nexecutable=plugin.so\n";
        // A link rather than a copy: the dynamic loader recognises the same file, so a dlopen
        // through it shares the image configured above.
        std::filesystem::create_symlink(DISQORA_BENCH_PLUGIN, bundle / "plugin.so");
        QV::GP::FileName folder;
        folder.setFullFromSystemPath((std::filesystem::path(m_dir) / "Plug-Ins").string(), true);
        m_info = m_manager.LoadFlashPlugin(folder, true);
        // Names and values pair up by index, and the 3 passed to openPlugIn is their common
        // length.
        static const char* const names[] = {"wmode", "quality", "allowScriptAccess"};
        static const char* const values[] = {"opaque", "high", "always"};
        m_context = std::make_unique<HostContext>(nullptr);
        // Without a loaded plug-in the open is not attempted and m_open stays false.
        m_open = m_info && m_context->openPlugIn(m_info, true, 3, names, values);
        m_context->setClipRect(QV::GP::Rect(0, 0, 1000, 600));
    }
    // Tears down in reverse: the context goes while the plug-in is still loaded, then the plug-in,
    // then the benchmark's own library handle.
    ~BenchHost()
    {
        m_context.reset();
        PlugInManager::UnloadPlugin(m_info);
        dlclose(m_library);
        QV::GP::FileTypeManager::deInit();
        // Taking an error code keeps remove_all from throwing a filesystem error out of the
        // destructor.
        std::error_code error;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, error);
    }

    std::string m_dir;
    // Declared before the manager and the context, so it exists before them and outlives them.
    testsupport::ManualTimers m_timers;
    void* m_library = nullptr;
    PlugInManager m_manager;
    QV::UIA::NPH::PlugInInfo* m_info = nullptr;
    std::unique_ptr<HostContext> m_context;
    bool m_open = false;
};

// Time advances only through tick, so each pass steps 100 ms without waiting for it.
void BM_NullEventRound(benchmark::State& state)
{
    BenchHost host;
    if (!host.m_open)
    {
        state.SkipWithError("the plug-in did not open");
        return;
    }
    for (auto _ : state)
        host.m_timers.tick(100);
}
BENCHMARK(BM_NullEventRound)->Unit(benchmark::kMicrosecond);

void BM_PaintPlugInArea(benchmark::State& state)
{
    BenchHost host;
    if (!host.m_open)
    {
        state.SkipWithError("the plug-in did not open");
        return;
    }
    // Made once outside the loop and as large as the clip and paint rectangles, so each pass
    // covers 600,000 pixels.
    QV::UIA::PictureDC dc(QV::GP::Point(1000, 600));
    for (auto _ : state)
        benchmark::DoNotOptimize(host.m_context->paintPlugin(dc, QV::GP::Rect(0, 0, 1000, 600)));
}
BENCHMARK(BM_PaintPlugInArea)->Unit(benchmark::kMicrosecond);

} // namespace
