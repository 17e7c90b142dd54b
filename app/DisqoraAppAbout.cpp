// The about box and the splash: toolkit dialogs of forms 10000 and 10001, drawn with the picture
// and font tables 8000 of a resource manager of their own.
#include "app/DisqoraApp.h"

#include "Base/GUI/MainWindow/Splash.h"
#include "app/api/FrameWindowBase.h"
#include "foundation/Log.h"
#include "kgl/src/Forms/AboutDialog2_KGL.h"
#include "kgl/src/Forms/ManagerContainer_KGL.h"
#include "uia/src/WindowBase.h"


// Shows the about box centred over the main window and makes the splash object for a caller to
// own. The about box needs a live parent window and its own resource tables: without the first it
// returns silently, without the second it logs an error.
void DisqoraApp::doAboutDlg()
{
    QV::KGL::ManagerContainer* container = m_pMainWindow ? m_pMainWindow->getManagerContainer() : nullptr;
    QV::UIA::WindowBase* parent = container ? container->getWindowBase() : nullptr;
    if (parent == nullptr || parent->isNull())
        return;
    QV::KGL::ResourceManager resources;
    if (!resources.init(8000, 8000))
    {
        Log::log(Log::eError, String("The about box's pictures and fonts (tables 8000) are missing from the skin."));
        return;
    }
    {
        // The inner block destroys the dialog before resources.deInit() runs, because the dialog
        // was given a pointer to that manager.
        QV::KGL::StandardAboutDialog2 dialog;
        dialog.init(&resources);
        const QV::GP::Point size = dialog.getForm().getSize();
        const QV::GP::Point at = parent->getPosition(true);
        const QV::GP::Point area = parent->getSize(true);
        // Half the spare space goes on each side: a parent at x 100, 800 wide, with a 300 wide
        // dialog gives 100 + 250 = 350. A dialog larger than its parent gets a negative offset and
        // overhangs evenly.
        const QV::GP::Point topLeft(at.x + (area.x - size.x) / 2, at.y + (area.y - size.y) / 2);
        QV::UIA::WindowBase::CreateData data;
        data.setParent(parent);
        data.setRect(QV::GP::Rect(topLeft.x, topLeft.y, topLeft.x + size.x, topLeft.y + size.y));
        data.setFlags(data.getFlags() | QV::UIA::WindowBase::CreateData::eParentGiven | QV::UIA::WindowBase::CreateData::ePositionGiven |
                      QV::UIA::WindowBase::CreateData::eSizeGiven);
        dialog.doDialog(data, 0);
    }
    resources.deInit();
}

std::unique_ptr<QV::KGL::SplashDialog2> DisqoraApp::createSplashDialog() const
{
    return std::make_unique<Base::GUI::MainWindow::Splash>();
}
