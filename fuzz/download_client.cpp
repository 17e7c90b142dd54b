// The download client: the input is what a server on 127.0.0.1 answers to a download's GET (status,
// header lines, body, cut anywhere). The manager's timer is driven as the main loop would until the
// job ends; whatever the answer, the file stays inside the target folder.
#include "fuzz/FuzzInput.h"
#include "fuzz/LoopbackServer.h"
#include "uia/src/net/HTTPDownloadManager.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace
{

struct Owner : QV::UIA::EventHook
{
    bool onHookEvent(EventHookHandle handle, QV::UIA::HookableEventTarget* target, uint32_t id,
                     QV::UIA::EventData* data) override
    {
        return callNextHook(handle, target, id, data);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QV::UIA;
    using Job = HTTPDownloadJob;
    fuzzinput::LoopbackServer* const server = fuzzinput::answeringServer(data, size);
    if (server == nullptr)
        return 0;
    fuzzinput::File folder(data, 0, ".unused");
    const std::filesystem::path target = folder.folder() / "downloads";
    std::filesystem::create_directories(target);
    Owner owner;
    HTTPDownloadManager manager(&owner);
    manager.init();
    manager.setTargetDirectoryPath(target.string());
    const unsigned id = manager.addJob(fuzzinput::loopbackURL(*server, "/track.mp3"), "");
    if (id != 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            const Job::eJobStatus status = manager.getJobStatus(id);
            if (status == Job::eStatusDone || status == Job::eStatusFailed ||
                std::chrono::steady_clock::now() > deadline)
                break;
            manager.onEvent(kEventTimer, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        (void)manager.getJobProgress(id);
        (void)manager.getFailReason(id);
    }
    manager.deInit();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.folder()))
        if (entry.path().string().rfind(target.string(), 0) != 0 && entry.path() != target &&
            entry.path() != folder.path())
            std::abort(); // a file written outside the target folder
    return 0;
}
