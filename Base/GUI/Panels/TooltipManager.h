// The tooltip table of every panel form, keyed by (form resource id, control id), and the lookup
// of the tooltip under a point through nested sub-forms. The main window owns one, drives it on
// every mouse move and hands it to the forms through IAppBase::getTooltipManager. Lookups and
// notifications run on the main thread; sinks may register or leave from any thread, also while
// they are being told (the change takes effect when the pass ends).
#pragma once

#include "Base/GUI/Panels/SinkSet.h"
#include "Base/GUI/Panels/TooltipManagerSink.h"
#include "foundation/String.h"
#include "gp/src/Point.h"

#include <cstdint>
#include <map>
#include <span>

class IAppBase;

namespace QV::KGL
{
class Control;
class Form;
class FormContainer;
} // namespace QV::KGL

class TooltipManager
{
public:
    struct ToolTip
    {
        String title;
        String text;
    };

    // A row of the built-in table: a control of a form resource (control 0: the form itself) and
    // the id of its tooltip string.
    struct TableRow
    {
        uint16_t formId;
        uint32_t controlId;
        const wchar_t* stringId;
    };
    static std::span<const TableRow> tableRows();

    TooltipManager() = default;
    TooltipManager(const TooltipManager&) = delete;
    TooltipManager& operator=(const TooltipManager&) = delete;

    // The main window's form manager must exist (IAppBase::getMainWindow). Always true.
    bool init(IAppBase* app);
    void deInit();

    // The first row added under a key wins.
    void addTooltip(int formId, int controlId, const String& stringId);
    bool existsTooltip(QV::KGL::Form* form, QV::KGL::Control* control) const;
    // The string table's text split at its first line feed into title and text.
    static bool getTooltip(const String& stringId, ToolTip& tip);
    bool getTooltip(QV::KGL::Form* form, QV::KGL::Control* control, ToolTip& tip) const;

    bool updateToolTip(QV::KGL::Form* form, QV::GP::Point point, int depth, bool pointInForm, ToolTip& tip);
    // The point in the form's own coordinates (the hint query).
    bool updateToolTip(QV::KGL::Form* form, QV::GP::Point point, ToolTip& tip);
    // The point in window coordinates (the main window's mouse moves).
    bool updateToolTip(QV::GP::Point point, ToolTip& tip);

    // Nothing of the window is under the pointer (it left the window): the sinks show no tooltip.
    void resetToolTip();

    void addCallbackSink(TooltipManagerSink* sink);
    void removeCallbackSink(TooltipManagerSink* sink);

    // Unit tests and the form preview look the table up without a main window.
    void setFormContainer(QV::KGL::FormContainer* container) { m_pFormManager = container; }

private:
    static uint32_t key(uint32_t formId, uint32_t controlId) { return (formId << 16) | controlId; }
    void addTableRows();

    std::map<uint32_t, String> m_mapTooltips;
    Base::GUI::Panels::SinkSet<TooltipManagerSink> m_sinks;
    IAppBase* m_pApp = nullptr;
    QV::KGL::FormContainer* m_pFormManager = nullptr;
};
