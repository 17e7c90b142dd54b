// A text ticker: short texts shown one after the other, each moving in from the right or from the
// bottom, resting in the middle (a wide one swinging sideways) and moving out. A text may switch
// between three fonts with the markers "$0", "$1" and "$2". The owner drives the animation by
// calling update at the rate it wants; the control starts no timer. User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/ResourceRef_KGL.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Base::GUI::Controls
{

class ScrollerControl : public QV::KGL::Control
{
public:
    enum EMotion : int32_t
    {
        eStill = 0,
        eRightToLeft = 1,
        eBottomToTop = 2,
        eBottomToTopSwing = 3,
    };

    struct Run
    {
        int32_t font = 0;
        std::string text;
        int32_t width = 0;
        int32_t height = 0;
    };

    struct Item
    {
        int32_t motion = eStill;
        int32_t rest = 0;
        int32_t speed = 1;
        std::string text;
        int32_t width = 0;
        int32_t height = 0;
        std::vector<Run> runs;
    };

    static constexpr int kFontSlots = 3;

    ScrollerControl();
    ~ScrollerControl() override;

    static const char* getClassId() { return "Scroller"; }
    static QV::KGL::Control* createControl() { return new ScrollerControl(); }

    void onInit(QV::KGL::Form* form) override;
    void onDestroy() override;
    void onDraw(QV::UIA::Picture& picture) override;

    int addItem(const Item& item);
    bool setItem(int index, const Item& item);
    bool setItem(int index, const std::string& text);
    void addTextItem(Item& item, int font, const std::string& text) const;
    void prepareItem(int index);
    void prepareItems();
    void setFontID(uint32_t fontID, int slot, int32_t verticalOffset);
    void resetContent();
    void nextItem();
    void update();

    const std::vector<Item>& getItems() const { return m_vecItems; }
    int32_t getOffset() const { return m_nOffset; }
    int32_t getSwing() const { return m_nSwing; }
    int32_t getRest() const { return m_nRest; }
    int32_t getCurrent() const { return m_nCurrent; }
    bool isSwingDone() const { return m_bSwingDone; }
    uint32_t getFontID(int slot) const { return m_fonts[slot].getID(); }
    QV::KGL::Font* getFont(int slot) const { return m_fonts[slot].get(); }
    int32_t getFontOffset(int slot) const { return m_nFontOffset[slot]; }
    // Where the current item is drawn, relative to the control's top left corner, before the swing.
    QV::GP::Point getItemPosition() const;

private:
    using FontRef = QV::KGL::DETAIL::ResourceRef<QV::KGL::Font, QV::KGL::FontManager>;

    QV::KGL::FontManager* fontManager() const;
    void restart();

    std::vector<Item> m_vecItems;
    int32_t m_nOffset = 0;
    int32_t m_nSwing = 0;
    bool m_bSwingLeft = false;
    bool m_bSwingDone = false;
    int32_t m_nRest = -1;
    int32_t m_nCurrent = 0;
    FontRef m_fonts[kFontSlots];
    int32_t m_nFontOffset[kFontSlots] = {0, 0, 0};
};

} // namespace Base::GUI::Controls
