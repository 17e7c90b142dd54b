/*
 * Keeps the program module's three concerns together: a linked list of loaded modules, the
 * attached application, and lookup of resources. AppModuleStartup drives the usual order through
 * the current module: create links it into the list and calls init, the application runs its loop,
 * and destroy calls deInit and unlinks it. Resource requests go to the process-wide map first and
 * then to the bundle. URLs and documents pass through the application, if there is one, before the
 * desktop's opener gets them.
 */
#include "uia/src/AppModule.h"

#include "foundation/Log.h"
#include "gp/src/MemoryStream.h"
#include "gp/src/ResourceStorage.h"
#include "platform/process/Bundle.h"
#include "platform/process/Launch.h"
#include "uia/src/Application.h"
#include "uia/src/draw/ResourceMap.h"

#include <cstring>
#include <strings.h>

namespace QV::UIA
{

AppModule* AppModule::s_pCurrent = nullptr;

// A module constructed while another is current leaves that one in place.
AppModule::AppModule()
{
    if (s_pCurrent == nullptr)
        s_pCurrent = this;
}

AppModule::~AppModule()
{
    // The application goes first, so its deInit and destructor run while the loaded bundles are
    // still open.
    release(true);
    // Bundles still loaded at exit go with the module that loaded them.
    while (m_pFirstModule != nullptr)
    {
        OSModule* module = m_pFirstModule;
        unlinkModule(module);
        // The list may hold this module too, if destroy was not called; it is unlinked but must
        // not delete itself.
        if (module != this)
        {
            plat::closeBundle(module->m_pBundle);
            delete module;
        }
    }
    reset();
    if (s_pCurrent == this)
        s_pCurrent = nullptr;
}

bool AppModule::registerResourceContainer(const char* name)
{
    return name != nullptr && s_theResourceMap.addResourcesFromContainer(name);
}

void AppModule::setOSInst(const void* bundle)
{
    // The qualified name is needed because AppModule's own create without arguments hides the one
    // in the base class.
    if (bundle != nullptr)
        OSModule::create(bundle, QV::GP::FileName());
    else
        reset();
}

// Builds both forms of the type that the two lookups need: a 32-bit code for the map and a padded
// string for the bundle. FRM becomes the string "FRM " and the code 0x46524D20, first character in
// the highest byte.
QV::GP::Stream* AppModule::getResource(uint32_t id, const char* type, QV::GP::Endian::eByteOrder order)
{
    if (type == nullptr)
        return nullptr;
    // A type shorter than four characters is padded with spaces, as the codes are written.
    char padded[5] = "    ";
    uint32_t code = 0;
    bool ended = false;
    for (int i = 0; i < 4; ++i)
    {
        // Once the terminator is seen, ended stays true and type is not read again, so short
        // strings are never overrun.
        ended = ended || type[i] == '\0';
        padded[i] = ended ? ' ' : type[i];
        // Without the unsigned cast, a character above 127 could be sign-extended and overwrite
        // the bytes already shifted in.
        code = (code << 8) | static_cast<unsigned char>(padded[i]);
    }
    if (!s_theResourceMap.isEmpty())
        if (const ResourceMap::ResEntry* entry = s_theResourceMap.find(code, id))
        {
            // The const_cast only satisfies init's signature; the stream is opened for reading.
            auto* stream = new QV::GP::MemoryStream();
            // The map keeps owning the data; the stream only reads it.
            stream->init(QV::GP::IStorage::eAccessRead, const_cast<void*>(entry->data), entry->size);
            stream->setByteOrder(order);
            return stream;
        }
    auto* stream = new QV::GP::ResourceStream();
    if (!stream->init(getBundle() != nullptr ? &getBundle()->resources : nullptr, id, padded))
    {
        delete stream;
        return nullptr;
    }
    stream->setByteOrder(order);
    return stream;
}

// Calling it again does not link the module twice, but does run init again and replaces the kept
// result.
bool AppModule::create()
{
    if (m_pRegistered == nullptr)
    {
        m_pRegistered = this;
        // Inserted at the head, so the program module comes before bundles loaded earlier.
        m_pNext = m_pFirstModule;
        m_pPrev = nullptr;
        (m_pFirstModule != nullptr ? m_pFirstModule->m_pPrev : m_pLastModule) = this;
        m_pFirstModule = this;
    }
    m_bInitResult = init();
    return m_bInitResult;
}

void AppModule::destroy()
{
    // deInit runs while the module is still registered, so Application::getApplication can still
    // find the application from there. It also runs after a failed init and is told so.
    deInit(m_bInitResult);
    if (m_pRegistered != nullptr)
    {
        unlinkModule(this);
        m_pRegistered = nullptr;
    }
}

// Works on either end of the list, since a missing neighbour means the list's own first or last
// pointer is the one to change. Use count, bundle and memory are left to the caller.
void AppModule::unlinkModule(OSModule* module)
{
    (module->m_pPrev != nullptr ? module->m_pPrev->m_pNext : m_pFirstModule) = module->m_pNext;
    (module->m_pNext != nullptr ? module->m_pNext->m_pPrev : m_pLastModule) = module->m_pPrev;
    module->m_pPrev = nullptr;
    module->m_pNext = nullptr;
}

OSModule* AppModule::loadModule(const QV::GP::FileName& name)
{
    if (name.getFull().empty())
        return nullptr;
    for (OSModule* module = m_pFirstModule; module != nullptr; module = module->m_pNext)
        if (module->getFileName() == name)
        {
            ++module->m_iUseCount;
            return module;
        }
    const std::string path = name.getSystemPath(false);
    std::string reason;
    const plat::Bundle* bundle = plat::openBundle(path, reason);
    if (bundle == nullptr)
    {
        Log::warnf("Module %s: not loaded: %s", path.c_str(), reason.c_str());
        return nullptr;
    }
    auto* module = new OSModule();
    module->create(bundle, name);
    module->m_pPrev = m_pLastModule;
    (m_pLastModule != nullptr ? m_pLastModule->m_pNext : m_pFirstModule) = module;
    m_pLastModule = module;
    return module;
}

int AppModule::unloadModule(OSModule* module)
{
    // The pointer is compared against the list before it is followed, so one that was already
    // unloaded gives 0 instead of being read.
    OSModule* listed = m_pFirstModule;
    while (listed != nullptr && listed != module)
        listed = listed->m_pNext;
    if (listed == nullptr)
        return 0;
    if (module == this)
        return m_iUseCount;
    if (--module->m_iUseCount > 0)
        return module->m_iUseCount;
    unlinkModule(module);
    plat::closeBundle(module->m_pBundle);
    delete module;
    return 0;
}

// The module takes ownership: release(true) deletes the application later, unless
// detachApplication hands it back first.
bool AppModule::attachApplication(Application* app)
{
    if (m_pApplication != nullptr || m_pOwnedApplication != nullptr)
        return false;
    // Both pointers and the back link are set before init, so the application can reach its module
    // while it starts.
    m_pApplication = app;
    m_pOwnedApplication = app;
    app->setAppModule(this);
    bool ok = app->init();
    if (!ok)
        app->deInit(false);
    return ok;
}

// Shared end of detachApplication, destroyApplication and the destructor. deInit comes before the
// link to the module is cut, so the application can still use it while stopping. Returns the
// application only when it is not destroyed; with none attached it does nothing.
Application* AppModule::release(bool destroy)
{
    Application* app = m_pOwnedApplication;
    if (app == nullptr || m_pApplication == nullptr)
        return nullptr;
    app->deInit(m_bInitResult);
    app->setAppModule(nullptr);
    m_pApplication = nullptr;
    m_pOwnedApplication = nullptr;
    if (destroy)
    {
        delete app;
        return nullptr;
    }
    return app;
}

Application* AppModule::detachApplication()
{
    return release(false);
}

void AppModule::destroyApplication()
{
    release(true);
}

namespace
{

// The desktop's opener hands any other scheme to the program registered for it and opens a local
// file with whatever the file is associated with, so only web addresses go out as URLs; local
// documents go through openDoc.
bool isWebAddress(const std::string& url)
{
    for (const char* scheme : {"http://", "https://"})
    {
        const size_t length = std::strlen(scheme);
        if (url.size() > length && strncasecmp(url.c_str(), scheme, length) == 0)
            return true;
    }
    return false;
}

} // namespace

bool AppModule::openURL(const char* url)
{
    if (url == nullptr)
        return false;
    std::string text = url;
    if (m_pApplication != nullptr)
        m_pApplication->preprocessURLorPath(text, true);
    // Checked after the application's preprocessing, because that may rewrite the text and the
    // result is what the opener receives.
    if (!isWebAddress(text))
        return false;
    int status = 0;
    return plat::Launch::runOpener(text, status);
}

bool AppModule::openDoc(const char* path)
{
    if (path == nullptr)
        return false;
    std::string text = path;
    if (m_pApplication != nullptr)
        m_pApplication->preprocessURLorPath(text, false);
    int status = 0;
    return plat::Launch::runOpener(text, status) && status == 0;
}

namespace DETAIL
{

bool AppModuleStartup::init()
{
    AppModule* module = AppModule::getCurrentModule();
    return module != nullptr && module->create();
}

void AppModuleStartup::messageLoop()
{
    AppModule* module = AppModule::getCurrentModule();
    if (module != nullptr && module->getApplication() != nullptr)
        module->getApplication()->run();
}

void AppModuleStartup::deInit()
{
    if (AppModule* module = AppModule::getCurrentModule())
        module->destroy();
}

void AppModuleStartup::setOSInst(const void* bundle)
{
    if (AppModule* module = AppModule::getCurrentModule())
        module->setOSInst(bundle);
}

// deInit follows even when init fails, so a partly started module is still taken down and
// unregistered.
void AppModuleStartup::run()
{
    if (init())
        messageLoop();
    deInit();
}

} // namespace DETAIL

} // namespace QV::UIA
