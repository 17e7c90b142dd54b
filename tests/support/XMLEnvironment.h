#pragma once

// Starts the log and the XML library once for a whole test program, as the
// application does. A test program that needs them registers it in one line:
//   const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new XMLEnvironment);
// Header only: the test program links qvxml and foundation, testsupport does not.
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "qvxml/src/Init_XML.h"

#include <gtest/gtest.h>

class XMLEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Log::initSinkCS();
        // No file: the lines reach the history, the standard output and the listeners.
        Log::init(QV::GP::FileName());
        QV::XML::Lib::init(0x1000002, 69);
    }
    void TearDown() override
    {
        QV::XML::Lib::deInit();
        Log::deInit();
        Log::deInitSinkCS();
    }
};
