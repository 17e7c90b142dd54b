// Shared by the plug-in host's and the store's tests: the test plug-in in a real bundle, loaded by
// a real plug-in manager, with the test's own handle on the library to read what it recorded; a
// loopback file server (Python's standard file server over a folder, plus a body echo for posts
// and a download that stops part-way); and a main loop to pump posted events.
#pragma once

#include "platform/events/EventLoop.h"
#include "uia/src/AsyncEventTargetImpl.h"
#include "uia/src/plugin/PlugInManager.h"

#include "tests/support/TestSupport.h"
#include "tests/uia/net/ServerProcess.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace plugintest
{

inline const char* fileServerScript()
{
    return R"PY(
import http.server, os, sys, threading, time

class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=sys.argv[1], **kwargs)
    def log_message(self, *args):
        pass
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        if self.path.startswith("/stall/"):
            # 42 of 100 bytes, then nothing until the client goes.
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"x" * 42)
            self.wfile.flush()
            time.sleep(60)
            return
        super().do_GET()

def watch_parent(parent=os.getppid()):
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)
threading.Thread(target=watch_parent, daemon=True).start()

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";
}

// Serves the files of a folder on 127.0.0.1.
class FileServer
{
public:
    explicit FileServer(const std::filesystem::path& folder)
    {
        testsupport::writeFile(m_dir.path() / "serve.py", fileServerScript());
        m_process = std::make_unique<nettest::ServerProcess>(
            std::vector<std::string>{"python3", (m_dir.path() / "serve.py").string(), folder.string()});
    }
    uint16_t port() const { return m_process->port(); }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port()) + path;
    }

private:
    testsupport::TempDir m_dir;
    std::unique_ptr<nettest::ServerProcess> m_process;
};

// The test plug-in as the host sees it: a bundle in a plug-in folder, found and loaded by a
// manager. The test's own handle keeps the library resident, so its records outlive unloads.
class TestPlugIn
{
public:
    // A plug-in folder under `root` with one bundle of the given variant; "plain" is given a
    // manifest type other than the movie player's.
    TestPlugIn(const std::filesystem::path& root, const char* library, bool flash = true)
    {
        m_library = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_library, nullptr) << dlerror();
        m_folder = root / "Plug-Ins";
        const std::filesystem::path bundle = m_folder / "Player.plugin";
        std::filesystem::create_directories(bundle);
        std::ofstream(bundle / "Manifest") << "package=NSPL\nexecutable=plugin.so\n"
                                           << (flash ? "" : "mime=application/x-disqora-other oth\n");
        std::filesystem::create_symlink(library, bundle / "plugin.so");
        reset();
    }
    ~TestPlugIn()
    {
        if (m_library)
            dlclose(m_library);
    }
    TestPlugIn(const TestPlugIn&) = delete;
    TestPlugIn& operator=(const TestPlugIn&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }
    QV::GP::FileName folderName() const
    {
        QV::GP::FileName name;
        EXPECT_TRUE(name.setFullFromSystemPath(m_folder.string(), true));
        return name;
    }

    template <typename F> F entry(const char* name) const
    {
        return reinterpret_cast<F>(dlsym(m_library, name));
    }
    std::string calls() const { return entry<const char* (*)()>("TestPlugin_Calls")(); }
    void reset() const { entry<void (*)()>("TestPlugin_Reset")(); }
    void set(const char* key, int value) const
    {
        entry<void (*)(const char*, int)>("TestPlugin_Set")(key, value);
    }
    std::string streamData(const std::string& url) const
    {
        size_t size = 0;
        const char* data =
            entry<const char* (*)(const char*, size_t*)>("TestPlugin_StreamData")(url.c_str(), &size);
        return std::string(data, size);
    }
    uint32_t pattern(int x, int y) const { return entry<uint32_t (*)(int, int)>("TestPlugin_Pattern")(x, y); }
    int getURL(const char* url, const char* target, bool notify) const
    {
        return entry<int (*)(const char*, const char*, int)>("TestPlugin_GetURL")(url, target,
                                                                                  notify ? 1 : 0);
    }
    int postFile(const char* url, const char* path) const
    {
        return entry<int (*)(const char*, const char*)>("TestPlugin_PostFile")(url, path);
    }
    std::string callPage(const char* name, const char* argument) const
    {
        return entry<const char* (*)(const char*, const char*)>("TestPlugin_CallPage")(name, argument);
    }
    // The recorded lines that begin with the prefix, in order.
    std::vector<std::string> lines(const std::string& prefix) const
    {
        std::vector<std::string> found;
        std::istringstream text(calls());
        for (std::string line; std::getline(text, line);)
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        return found;
    }

private:
    void* m_library = nullptr;
    std::filesystem::path m_folder;
};

// The main loop of a test: delivers posted events until the condition holds (20 s at most, for a
// loaded machine).
inline bool pumpUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end)
        plat::EventLoop::runOnce(10);
    return done();
}

} // namespace plugintest
