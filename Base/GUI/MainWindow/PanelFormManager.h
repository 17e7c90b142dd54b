// The main window's form manager: its forms stand in numbered rows, each a left-to-right run of
// forms, stacked top to bottom; one row, the fill row, takes the height the others leave, and in
// a row the resizable forms share the width the fixed ones leave. It also keeps the rectangle
// popup menus must not cover. The rows do not own their forms. User-interface thread only.
#pragma once

#include "kgl/src/Forms/FormManager_KGL.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Base::GUI::Panels
{
class TooltipControl;
}

namespace Base::GUI::MainWindow
{

class PanelFormManager : public QV::KGL::FormManager
{
public:
    static constexpr unsigned kRows = 24;
    static constexpr unsigned kSlots = 24;
    // No slot: the row is full or the row number is out of range.
    static constexpr unsigned kNoSlot = 0xFFFFFFFF;

    // Whether floating hints appear at all; from the setting "View.FloatingTooltips". Main thread.
    static inline bool s_bFloatingTooltipsEnabled = true;

    PanelFormManager();
    ~PanelFormManager() override;

    // Puts the form at that row and slot (makeFill: the row becomes the fill row) and adds it to
    // the container with its own visibility. A row or slot out of range is refused with a log
    // line and the form stays out of the rows.
    uint32_t addFormEx(QV::KGL::Form* form, unsigned row, unsigned slot, unsigned makeFill);
    // The first empty slot of the row, or kNoSlot (logged) when the row already holds 24 forms.
    unsigned addFormToRow(QV::KGL::Form* form, unsigned row, unsigned makeFill);
    void setFillRow(int row) { m_iFillRow = row; }
    int getFillRow() const { return m_iFillRow; }
    // Lays out again only when a form of the row changed its visibility.
    void setRowVisible(unsigned row, bool visible, bool relayout);
    bool isRowVisible(unsigned row) const;
    QV::KGL::Form* getRowForm(unsigned row, unsigned slot) const;
    unsigned getRowFormCount(unsigned row) const;
    void setWindowSize(unsigned width, unsigned height);

    void onLayout(QV::KGL::Form* form) override;
    void calcPopupSpace(QV::GP::Point& space, const QV::GP::Point& at, const QV::GP::Point& size) override;
    void resetForms() override;
    // The floating bubble with a tooltip's title and text, above every form.
    void showHint(QV::GP::Point at, const std::string& text, bool first) override;
    void hideHint() override;
    bool isHintVisible() const override;
    // Sizes the bubble to its text within 220 x 440 and the window, inside the window; first is
    // false when a shown hint's text is refreshed: then the bubble does not shrink.
    void resizeHint(bool first);
    const Panels::TooltipControl* getHint() const { return m_pHint.get(); }

    // Public as the application's full-screen command and the store's page use them.
    int32_t m_iWindowWidth = 1024;
    int32_t m_iWindowHeight = 768;
    int32_t m_popupFreeLeft = 0, m_popupFreeTop = 0, m_popupFreeRight = 0, m_popupFreeBottom = 0;
    bool m_bRowLayout = false;

private:
    int m_iFillRow = -1;
    std::unique_ptr<Panels::TooltipControl> m_pHint;
    std::array<std::array<QV::KGL::Form*, kSlots>, kRows> m_rows{};
};

} // namespace Base::GUI::MainWindow
