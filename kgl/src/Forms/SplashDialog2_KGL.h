// The start-up splash: a popup window centred on the screen showing one form with the version
// text and optionally a progress text and a progress bar that the start-up updates. It holds its
// own resource manager, initialised from the tables the concrete class names.
// User-interface thread only.
#pragma once

#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Forms/SplashWindow2_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"

#include <cstdint>
#include <memory>
#include <string>

namespace QV::KGL
{

class SplashDialog2
{
public:
    SplashDialog2() = default;
    // Does not hide: the owner calls hide first.
    virtual ~SplashDialog2();
    SplashDialog2(const SplashDialog2&) = delete;
    SplashDialog2& operator=(const SplashDialog2&) = delete;

    virtual uint32_t getSplashPictureManagerID() const = 0;
    virtual uint32_t getSplashFontManagerID() const = 0;
    virtual uint32_t getSplashMainFormID() const = 0;
    // 0xFFFFFFFF where the form has no such control.
    virtual uint32_t getSplashProgressTextControlID() const = 0;
    virtual uint32_t getSplashProgressValueControlID() const = 0;
    virtual uint32_t getSplashVersionTextControlID() const = 0;
    virtual void enableControls(Form&) {}

    void show(QV::UIA::WindowBase* parent);
    void updateProgress(uint32_t percent, const std::string& text);
    void hide();

    SplashWindow2& getWindow() { return m_window; }
    Form* getForm() const { return m_pForm.get(); }
    ResourceManager& getResources() { return m_resources; }
    // Where a form of that size is centred on a largest client area of that size.
    static QV::GP::Point centred(const QV::GP::Point& formSize, const QV::GP::Point& area);

private:
    SplashWindow2 m_window;
    std::unique_ptr<Form> m_pForm;
    ResourceManager m_resources;
};

} // namespace QV::KGL
