#include "app/DisqoraAppModule.h"
#include "kgl/src/Lib_KGL.h"

#include "analysis/PositionProducer.h"
#include "app/DisqoraAppMac.h"
#include "audiofiles/CDDAAudioStreamCdio.h"
#include "ab/src/Init_AB.h"
#include "foundation/Log.h"
#include "foundation/StringTable.h"
#include "gp/src/Common/Init_GP.h"
#include "gp/src/Registry.h"
#include "qvxml/src/Init_XML.h"
#include "uia/src/Lib.h"
#include "uia/src/draw/ResourceMap.h"
#include "uia/src/draw/ResourceMapModule.h"

#include <cstdio>

namespace
{

// The string tables the application's texts come from, in the order they are read.
constexpr unsigned kStringTables[] = {209, 217, 210};

} // namespace

bool DisqoraAppModule::init()
{
    QV::GP::Lib::init(0x1050001, 69);
    QV::GP::Registry::init(kRegistryRoot, kRegistryRoot);
    // Without its windows and its main loop's posting the program could neither be shown nor be
    // asked to quit (a signal's or a lost display's request is a post): it does not start.
    const bool windowing = QV::UIA::Lib::init(0x2040000, 69);
    QV::KGL::Lib::init(0x3040000, 69);
    // The audio host brings up the signal-processing library.
    QV::AB::Lib::init(QV::AB::Lib::s_iCompiledVersion, QV::AB::Lib::s_iCompiledFlavour);
    QV::XML::Lib::init(0x1000002, 69);
    PositionProducer::staticInit();
    if (!QV::UIA::s_theResourceMap.addResourcesFromContainer(kResourceContainer))
        std::fprintf(stderr, "disqora: the resource container %s.vrc was not found\n", kResourceContainer);
    m_stringModule = QV::UIA::makeResourceMapModule();
    StringTable::init(&m_stringModule);
    for (unsigned table : kStringTables)
        StringTable::add(table, false);
    CDDAAudioStreamCdio::staticInit();
    Log::initSinkCS();

    if (!windowing)
    {
        std::fprintf(stderr, "disqora: the windows and the main loop could not be started\n");
        return false;
    }
    return attachApplication(createApplication());
}

DisqoraStudioAppMac* DisqoraAppModule::createApplication()
{
    return new DisqoraStudioAppMac;
}

void DisqoraAppModule::deInit(bool initResult)
{
    CDDAAudioStreamCdio::staticDeInit();
    destroyApplication();
    Log::deInitSinkCS();
    PositionProducer::staticDeinit();
    StringTable::deInit();
    QV::XML::Lib::deInit();
    QV::AB::Lib::deInit();
    QV::KGL::Lib::deInit();
    QV::UIA::Lib::deInit();
    QV::GP::Registry::deInit();
    QV::GP::Lib::deInit();
    // The container's resources go with the module that mapped them.
    QV::UIA::s_theResourceMap.clear();
}
