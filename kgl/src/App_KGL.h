// The toolkit's application object, base of the application class: it owns the application's
// resource manager, which the application creates in its constructor.
#pragma once

#include "uia/src/Application.h"

#include <memory>

namespace QV::KGL
{

class ResourceManager;

class App : public QV::UIA::Application
{
public:
    App();
    ~App() override;

    static App* getApplication();

    ResourceManager* getResourceManager() const { return m_pResourceManager.get(); }
    void setResourceManager(std::unique_ptr<ResourceManager> manager);

private:
    std::unique_ptr<ResourceManager> m_pResourceManager;
};

} // namespace QV::KGL
