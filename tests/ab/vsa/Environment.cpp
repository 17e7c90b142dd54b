// Every test program of the device layer: a private preferences folder, the log without a file,
// a /dev/shm of its own and a JACK server name that no server has, so that only the servers a
// test starts are seen.
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/Registry.h"
#include "tests/support/JackFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

class DeviceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_dir = std::make_unique<testsupport::TempDir>();
        setenv("XDG_CONFIG_HOME", (m_dir->path() / "config").c_str(), 1);
        setenv("DISQORA_PREFS_ALL_USERS_DIR", (m_dir->path() / "etc").c_str(), 1);
        setenv("JACK_DEFAULT_SERVER", ("disqora-absent-" + std::to_string(getpid())).c_str(), 1);
        QV::GP::Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
        Log::initSinkCS();
        Log::init(QV::GP::FileName());
    }
    void TearDown() override
    {
        Log::deInit();
        Log::deInitSinkCS();
        QV::GP::Registry::deInit();
        m_dir.reset();
    }

private:
    std::unique_ptr<testsupport::TempDir> m_dir;
};

// Before main makes any thread.
const bool s_privateShm = jacktest::usePrivateShm();
const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new DeviceEnvironment);

} // namespace
