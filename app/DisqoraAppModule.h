// The program module: brings the libraries up in order, creates and attaches the application
// object, and after the main loop destroys it and releases the libraries in reverse order.
#pragma once

#include "platform/files/ResourceFiles.h"
#include "uia/src/AppModule.h"

#include <string>

class DisqoraStudioAppMac;

class DisqoraAppModule : public QV::UIA::AppModule
{
public:
    // The preferences registry's root and domain.
    static constexpr const char* kRegistryRoot = "DisqoraDJStudio3";
    // The resource container "<name>.vrc" in the application's resource folder.
    static constexpr const char* kResourceContainer = "DisqoraStudio";

    // The application's init result (the library start-ups are not tested).
    bool init() override;
    // Runs in full after a failed start-up too.
    void deInit(bool initResult) override;

protected:
    // The application object the start-up attaches, owned by the module from then on. The
    // application tests make their own layer over the program's here and nothing else.
    virtual DisqoraStudioAppMac* createApplication();

private:
    // The string tables' module: its resources are the container's entries.
    plat::ResourceModule m_stringModule;
};
