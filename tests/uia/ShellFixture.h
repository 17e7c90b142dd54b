// A module and application for tests: the framework started, the application attached.
#pragma once

#include "platform/process/Bundle.h"
#include "uia/src/AppModule.h"
#include "uia/src/Application.h"
#include "uia/src/Lib.h"

#include <functional>
#include <vector>

namespace shelltest
{

struct TestApplication : QV::UIA::Application
{
    std::function<bool(uint32_t, QV::UIA::EventData*)> handler;
    bool initRan = false;
    bool init() override
    {
        initRan = true;
        return true;
    }
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override
    {
        if (handler && handler(id, data))
            return true;
        return Application::onEvent(id, data);
    }
};

struct TestModule : QV::UIA::AppModule
{
    // A bundle whose version resource names 1.2.3.
    static const plat::Bundle& bundle()
    {
        static const plat::Bundle fake{"", {"", [](uint32_t type, int16_t id, std::vector<unsigned char>& data)
                                            {
                                                if (type != 0x76657273 || id != 1) // 'vers'
                                                    return false;
                                                data = {0x01, 0x23, 0x80, 0x00, 0x00, 0x00, 5, '1', '.', '2', '.', '3'};
                                                return true;
                                            }}};
        return fake;
    }
    TestApplication* app = nullptr;
    // A test that ends early still stops the framework, so the next test can start it again.
    ~TestModule() override
    {
        if (getRegisteredModule() != nullptr)
            destroy();
    }
    bool init() override
    {
        setOSInst(&bundle());
        if (!QV::UIA::Lib::init(QV::UIA::Lib::getCompiledVersion(), QV::UIA::Lib::getCompiledFlavour()))
            return false;
        app = new TestApplication;
        return attachApplication(app);
    }
    void deInit(bool) override
    {
        destroyApplication();
        QV::UIA::Lib::deInit();
    }
};

} // namespace shelltest
