#pragma once

// Starts the log and the XML library once for a whole test program, as the
// application does. A test program that needs them registers it in one line:
//   const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new XMLEnvironment);
// Header only: the test program links qvxml and foundation, testsupport does not.
#include "qvxml/src/Init_XML.h"
#include "tests/support/LogEnvironment.h"

class XMLEnvironment : public LogEnvironment
{
public:
    void SetUp() override
    {
        LogEnvironment::SetUp();
        QV::XML::Lib::init(0x1000002, 69);
    }
    void TearDown() override
    {
        QV::XML::Lib::deInit();
        LogEnvironment::TearDown();
    }
};
