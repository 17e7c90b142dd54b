/*
 * Checks that an app has no resource manager at first and gives access to one once it has been
 * handed over.
 */
#include "kgl/src/App_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tests/kgl/KglTestSupport.h"

using namespace kgltest;

namespace
{

class AppTest : public KglTest
{
};

TEST_F(AppTest, AppOwnsItsResourceManager)
{
    {
        QV::KGL::App app; // without a resource manager
        EXPECT_EQ(app.getResourceManager(), nullptr);
    }
    add("PM  ", 1, Bytes().u32(3).s32(0).str());
    add("FM  ", 1, Bytes().u32(3).s32(0).str());
    commit();
    QV::KGL::App app;
    auto manager = std::make_unique<QV::KGL::ResourceManager>();
    ASSERT_TRUE(manager->init(1, 1));
    app.setResourceManager(std::move(manager));
    EXPECT_NE(app.getResourceManager()->getPictureManager(), nullptr);
    // The move above left `manager` empty, so the manager is shut down through the app that now
    // owns it.
    app.getResourceManager()->deInit();
}

} // namespace
