// One module's bundle as the framework sees it: the bundle, how often it is in use, and where it
// lies. The program module (AppModule) is one, over the program's own bundle; the others are the
// module bundles it loaded, kept in its module list. Main thread.
#pragma once

#include "gp/src/FileName.h"

#include <string>

namespace plat
{
struct Bundle;
}

namespace QV::UIA
{

class OSModule
{
public:
    OSModule() = default;
    virtual ~OSModule() = default;
    OSModule(const OSModule&) = delete;
    OSModule& operator=(const OSModule&) = delete;

    // Takes the bundle (a plat::Bundle) with a use count of 1. Without a name the module is named
    // after the bundle's location (the file-type registry is started first: this may run before
    // the foundation library's start-up).
    void create(const void* bundle, const QV::GP::FileName& name);
    // No bundle, a use count of 0, no name.
    void reset();

    // Appends the last word of the short version text of the bundle's version resource ('vers'
    // 1); "?.??.???" and false when the bundle has no such resource or one of 5 bytes or less.
    bool getVersionInfo(std::string& text) const;
    // The version of the same resource as a number: its first byte shifted left by 16, or-ed with
    // its second; 0 when the resource is missing or shorter than 2 bytes.
    int getVersion() const;
    // The address of a function of the bundle's executable; null when it has none.
    void* getEntryPoint(const char* name) const;

    const plat::Bundle* getBundle() const { return m_pBundle; }
    int getUseCount() const { return m_iUseCount; }
    const QV::GP::FileName& getFileName() const { return m_fileName; }
    // The next module of the module list it is in, in load order.
    OSModule* getNextModule() const { return m_pNext; }

private:
    friend class AppModule;

    const plat::Bundle* m_pBundle = nullptr;
    int m_iUseCount = 0;
    QV::GP::FileName m_fileName;
    OSModule* m_pPrev = nullptr;
    OSModule* m_pNext = nullptr;
};

} // namespace QV::UIA
