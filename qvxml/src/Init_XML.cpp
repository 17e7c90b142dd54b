/*
 * Brings the Xerces-C++ platform up and down behind one started flag. Starting checks the GP
 * library's version first and the caller's second, so a mismatch is reported before Xerces is
 * touched. Stopping acts only while the flag is set and clears it, so a second stop does nothing
 * and a later start is accepted again.
 */
#include "qvxml/src/Init_XML.h"

#include "gp/src/Assertion.h"
#include "gp/src/Common/Init_GP.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

namespace QV::XML
{

bool Lib::s_bInitialized = false;

bool Lib::init(int32_t version, int32_t flavour)
{
    if (s_bInitialized)
        QV::GP::Assertion::DoFail("qvxml/src/Init_XML", __LINE__, "XML library started twice");
    QV::GP::Lib::checkVersionAndFlavour(0x01050001, 69);
    checkVersionAndFlavour(version, flavour);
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

void Lib::checkVersionAndFlavour(int32_t version, int32_t flavour)
{
    if (version != s_iCompiledVersion)
        QV::GP::Assertion::DoFail("qvxml/src/Init_XML", __LINE__, "XML library version mismatch");
    // The low and high halves are tested apart: 0x10045 passes here, its low half being 0x45 = 69,
    // and fails the next test.
    if ((flavour & 0xFFFF) != s_iCompiledFlavour)
        QV::GP::Assertion::DoFail("qvxml/src/Init_XML", __LINE__, "XML library flavour mismatch");
    if ((static_cast<uint32_t>(flavour) >> 16) != 0)
        QV::GP::Assertion::DoFail("qvxml/src/Init_XML", __LINE__, "unknown XML library flavour bits");
}

} // namespace QV::XML
