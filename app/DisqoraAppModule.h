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

    // The version the build gives: major << 16 | minor (3.0 is 0x30000), for the log and the about box.
    static int getVersion();
    // Appends the version text ("3.0.0"); always true, the build always names one.
    static bool getVersionInfo(std::string& text);
    bool getVersionText(std::string& text) const override { return getVersionInfo(text); }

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
