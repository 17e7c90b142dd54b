#include "kgl/src/App_KGL.h"

#include "kgl/src/ResourceManager_KGL.h"

namespace QV::KGL
{

App::App() = default;

// The owner de-initialised the manager before; deleting it releases nothing more.
App::~App() = default;

App* App::getApplication()
{
    return dynamic_cast<App*>(QV::UIA::Application::getApplication());
}

void App::setResourceManager(std::unique_ptr<ResourceManager> manager)
{
    m_pResourceManager = std::move(manager);
}

} // namespace QV::KGL
