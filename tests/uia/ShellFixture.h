// A module and application for tests: the framework started, the application attached.
#pragma once

#include "uia/src/AppModule.h"
#include "uia/src/Application.h"
#include "uia/src/Lib.h"

#include <functional>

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
    TestApplication* app = nullptr;
    // A test that ends early still stops the framework, so the next test can start it again.
    ~TestModule() override
    {
        if (getRegisteredModule() != nullptr)
            destroy();
    }
    bool init() override
    {
        if (!QV::UIA::Lib::init(QV::UIA::Lib::getCompiledVersion(), QV::UIA::Lib::getCompiledFlavour()))
            return false;
        app = new TestApplication;
        return attachApplication(app);
    }
    bool getVersionText(std::string& text) const override
    {
        text += "1.2.3";
        return true;
    }
    void deInit(bool) override
    {
        destroyApplication();
        QV::UIA::Lib::deInit();
    }
};

} // namespace shelltest
