// Told when a modal dialog of the application opens and closes. Main thread.
#pragma once

namespace app
{

class DisqoraDialogBase;

class DisqoraDialogBaseSink
{
public:
    virtual void onModalDialogOpen(DisqoraDialogBase* dialog) = 0;
    virtual void onModalDialogClose(DisqoraDialogBase* dialog) = 0;

protected:
    ~DisqoraDialogBaseSink() = default;
};

} // namespace app
