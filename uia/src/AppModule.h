// The program module: the program's bundle, its resources and its one application, which it
// starts and stops around the main loop.
#pragma once

#include "gp/src/Endian.h"
#include "uia/src/OSModule.h"

#include <cstdint>
#include <string>

namespace QV::GP
{
class Stream;
}

namespace QV::UIA
{

class Application;

class AppModule : public OSModule
{
public:
    // The first module constructed becomes the current one.
    AppModule();
    ~AppModule() override;
    AppModule(const AppModule&) = delete;
    AppModule& operator=(const AppModule&) = delete;

    // Starts the libraries and attaches the application.
    virtual bool init() = 0;
    virtual void deInit(bool initResult) = 0;

    static AppModule* getCurrentModule() { return s_pCurrent; }
    AppModule* getRegisteredModule() const { return m_pRegistered; }
    // The program's bundle (a plat::Bundle), or null to forget it.
    void setOSInst(const void* bundle);

    // Registers the module and runs init; its result is kept for deInit.
    bool create();
    void destroy();

    // False when an application is attached already. Runs the application's init; when that
    // fails its deInit(false) follows and the application stays attached.
    bool attachApplication(Application* app);
    Application* detachApplication();
    void destroyApplication();
    Application* getApplication() const { return m_pApplication; }
    bool isApplicationAttached() const { return m_pApplication != nullptr; }
    Application** getApplicationVar() { return &m_pApplication; }

    // Adds the resources of the container file "<name>.vrc" in the resource folder to the
    // process-wide resource map; a resource already there keeps its first data.
    bool registerResourceContainer(const char* name);
    // A new stream, owned by the caller, over the resource of that id and four-character type
    // (for instance "FRM "), reading in the given byte order: a registered container's resource
    // (the stream reads the map's data in place), else the bundle's own; null when neither has
    // it. Main thread.
    QV::GP::Stream* getResource(uint32_t id, const char* type, QV::GP::Endian::eByteOrder order);

    // Hand the URL or document path to the desktop's opener as one argument; no shell is involved.
    // openDoc answers whether the opener exited with status 0; openURL whether it could be started,
    // and false without starting it for anything but an http or https address.
    bool openURL(const char* url);
    bool openDoc(const char* path);

    // Loads the module bundle at name (a folder whose manifest names the package type BNDL and
    // its shared library) and appends it to the module list; a module of that name already in
    // the list is returned with one use more. Null (logged) when the folder is no such bundle or
    // its library cannot be loaded.
    OSModule* loadModule(const QV::GP::FileName& name);
    // One use less of a module of the list; at none it leaves the list, its library is unloaded
    // and it is deleted. Returns the uses left (0 for a module not in the list, and the program
    // module is never taken out).
    int unloadModule(OSModule* module);
    // The module list in load order: after create, this module first.
    OSModule* getFirstModule() const { return m_pFirstModule; }

private:
    Application* release(bool destroy);
    void unlinkModule(OSModule* module);

    bool m_bInitResult = false;
    AppModule* m_pRegistered = nullptr;
    Application* m_pApplication = nullptr;
    Application* m_pOwnedApplication = nullptr;
    OSModule* m_pFirstModule = nullptr;
    OSModule* m_pLastModule = nullptr;

    static AppModule* s_pCurrent;
};

namespace DETAIL
{
// What main runs: create the current module, run its application, destroy the module.
class AppModuleStartup
{
public:
    static bool init();
    static void messageLoop();
    static void deInit();
    static void run();
    // Hands the program's bundle to the current module.
    static void setOSInst(const void* bundle);
};
} // namespace DETAIL

} // namespace QV::UIA
