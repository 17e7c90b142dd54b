// Starts the log and the XML library once for the whole test program, as the application does.
#include "qvxml/src/Init_XML.h"

#include "foundation/Log.h"
#include "gp/src/FileName.h"

#include <gtest/gtest.h>

namespace
{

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

const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new XMLEnvironment);

} // namespace
