// The splash shown while the program starts: form 10001 of the about box's tables (8000), the
// version in its label 2, no progress and no user text.
#pragma once

#include "kgl/src/Forms/SplashDialog2_KGL.h"

namespace Base::GUI::MainWindow
{

class Splash : public QV::KGL::SplashDialog2
{
public:
    uint32_t getSplashPictureManagerID() const override { return 8000; }
    uint32_t getSplashFontManagerID() const override { return 8000; }
    uint32_t getSplashMainFormID() const override { return 10001; }
    uint32_t getSplashProgressTextControlID() const override { return uint32_t(-1); }
    uint32_t getSplashProgressValueControlID() const override { return uint32_t(-1); }
    uint32_t getSplashVersionTextControlID() const override { return 2; }
};

} // namespace Base::GUI::MainWindow
