// The track editor's listener: told when the DJ ends an edit with OK or Cancel.
#pragma once

namespace Base::GUI::Browser
{

class BrowserTrackEditSink
{
public:
    virtual void onOk() = 0;
    virtual void onCancel() = 0;

protected:
    ~BrowserTrackEditSink() = default;
};

} // namespace Base::GUI::Browser
