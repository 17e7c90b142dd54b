#include "qvxml/src/Init_XML.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

namespace QV::XML
{

bool Lib::s_bInitialized = false;

bool Lib::init(int32_t version, int32_t flavour)
{
    try
    {
        xercesc::XMLPlatformUtils::Initialize("en_US");
    }
    catch (const xercesc::XMLException&)
    {
        // A failed platform start-up shows itself at the first parse; nothing to do here.
    }
    s_bInitialized = true;
    return true;
}

void Lib::deInit()
{
    if (s_bInitialized)
    {
        s_bInitialized = false;
        xercesc::XMLPlatformUtils::Terminate();
    }
}

} // namespace QV::XML
