/*
 * Creates the main window, fills its rows with forms from the skin, sets up its fonts and
 * registers the window layout controls. The constructor creates the controls and listens to them;
 * create then makes the platform window, and init builds the menus, the forms and the screen sets
 * in that order. reloadForm can run again: it resets the form manager, builds the rows anew and
 * lays them out once at the end. The form manager gets plain pointers, while the forms themselves
 * are members or held by the unique_ptr arrays here. Most forms are optional, so a skin that lacks
 * one leaves a gap and the rest still loads.
 */
#include "Base/GUI/MainWindow/FrameWindow.h"

#include "Base/GUI/Browser/BrowserFormBase.h"
#include "Base/GUI/DialogBase/DisqoraDialogBaseStatic.h"
#include "Base/GUI/MainWindow/MainWindowHost.h"
#include "Base/GUI/Mixer/ChannelEQForm.h"
#include "Base/GUI/Mixer/ChannelFXForm.h"
#include "Base/GUI/Mixer/ChannelForm.h"
#include "Base/GUI/Mixer/MixerMainForm.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "foundation/Log.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"

namespace Base::GUI::MainWindow
{

namespace
{

constexpr unsigned kLayoutSelect = 4186;
constexpr unsigned kLayoutToggle = 4206;
constexpr unsigned kLayoutFirst = 4187; // "Window Layout #1"; #10 is 4196
constexpr uint32_t kDeckHandle = 1;

// Shared by the constructor and the destructor, so each control that gets this window as its sink
// also loses it. A new layout control has to be added here too.
std::array<unsigned, 12> layoutControlIDs()
{
    return {kLayoutSelect, kLayoutToggle, 4187, 4188, 4189, 4190, 4191, 4192, 4193, 4194, 4195, 4196};
}

// The form resources of a deck row by style: big (display mode 1) and small (mode 2).
struct RowResources
{
    // kRowResources fills these fields by position, so the order here must match the order of the
    // numbers there. In the big style, for example, deck is 34, pitch 94 and separator 42.
    uint32_t firstSpacer, deck, pitch, separator, effect, eq, channel, mixer, lastSpacer;
};
constexpr RowResources kRowResources[2] = {{7, 34, 94, 42, 27, 26, 28, 29, 8},
                                           {35, 32, 95, 89, 85, 81, 84, 86, 36}};

// The window's fonts: resource id, text, selected text, selection background, height (0: the
// size the settings give), forced letter spacing 1.
struct FontSetup
{
    uint32_t id, text, selected, background;
    int32_t height;
    bool forceSpacing;
};
constexpr FontSetup kFonts[] = {
    {7, 0xffdcdcdc, 0xffffffff, 0, 0, false},        {15, 0xffffffff, 0xffffffff, 0, 0, false},
    {8, 0xff000000, 0xffffffff, 0, 10, false},       {9, 0xffffffff, 0xff000000, 0, 10, false},
    {3, 0xffdcdcdc, 0xffffffff, 0, 11, false},       {28, 0xffffffff, 0xffffffff, 0, 10, false},
    {5, 0xffffffff, 0xffffffff, 0, 11, false},       {2, 0xffdcdcdc, 0xffffffff, 0, 10, false},
    {4, 0xffffffff, 0xffffffff, 0, 10, false},       {156, 0xff24221e, 0xff24221e, 0, 10, false},
    {1, 0xffff0000, 0xff000000, 0, 11, false},       {6, 0xff24221e, 0xff24221e, 0, 11, false},
    {10, 0xffffffff, 0xff000000, 0xffffffff, 12, false}, {11, 0xffdcdcdc, 0xff6c7070, 0, 10, false},
    {16, 0xffdcdcdc, 0xff121314, 0, 10, true},       {86, 0xff000000, 0xff4d4b41, 0, 10, false},
    {14, 0xffdcdcdc, 0xffffffff, 0, 10, false},      {12, 0xffffffff, 0xff000000, 0xffffffff, 10, false},
    {13, 0xffffffff, 0xffffffff, 0, 10, false},
};
// Used for all fonts in the table and for the dialogs, so both draw with the same typeface.
constexpr uint32_t kFontData = 211;

// A mixer form built from its resource for a deck or pair in a display mode; none when the skin
// lacks the resource or the resource lacks a control the form needs (the form logs that).
template <class F>
std::unique_ptr<QV::KGL::Form> makeMixerForm(QV::KGL::ResourceManager* resources, uint32_t resource, IAppBase* app,
                                             int mode, int index)
{
    // The resource manager has to be set before createAndInit, which loads the resource. On
    // failure the unique_ptr deletes the half-built form and the caller gets null.
    auto form = std::make_unique<F>();
    form->setResourceManager(resources);
    if (!form->createAndInit(resource, app, mode, index))
        return nullptr;
    form->setVisible(true);
    return form;
}

} // namespace

FrameWindow::FrameWindow(IAppBase* app, MainWindowHost* host)
    : FrameWindowBase(app), m_pHost(host), m_header(app, host), m_footer(app)
{
    for (int i = 0; i < kScreenSets; ++i)
        m_screenSets[size_t(i)] = ScreenSet::storedDefault(i);
    if (ControlManager* controls = m_pApp != nullptr ? m_pApp->getControlManager() : nullptr)
    {
        controls->createControl(String(L"Window Layout Select"), kLayoutSelect, 1, 4, 0, 9, 0);
        controls->createControl(String(L"Window Layout Toggle"), kLayoutToggle, 1, 1, 0, 1, 0);
        for (unsigned i = 0; i < 10; ++i)
        {
            // Names count from 1 and ids from kLayoutFirst, so i = 4 creates "Window Layout #5"
            // with id 4191.
            String name;
            name.format(L"Window Layout #%u", i + 1);
            controls->createControl(name, kLayoutFirst + i, 1, 1, 0, 1, 0);
        }
        // Looks each control up by id again, so one that does not exist is passed over without an
        // error.
        for (unsigned id : layoutControlIDs())
            if (Control* control = controls->getControlByID(id))
                control->addCallbackSink(this, 1, 0);
    }
    m_currentScreenSet.name = String(L"Current Layout");
    m_currentScreenSet.showPitchFader = false;
    m_currentScreenSet.deckStyleCD = eDeckStyleBig;
}

FrameWindow::~FrameWindow()
{
    // Without this the controls would keep a pointer to a destroyed window and call it at the next
    // value change.
    if (ControlManager* controls = m_pApp != nullptr ? m_pApp->getControlManager() : nullptr)
        for (unsigned id : layoutControlIDs())
            if (Control* control = controls->getControlByID(id))
                control->removeCallbackSink(this);
}

bool FrameWindow::create()
{
    QV::GP::Point pictureSize(1024, 1024);
    getFormManager()->setAvoidPictureShrink(true, &pictureSize);
    // The window's size is the user's, cut to the screen; the rows fit into it (a toolkit window
    // sized to its forms would grow past the screen when they need more).
    getFormManager()->setAutoSizeWindow(false);
    if (m_pApp != nullptr && m_pApp->getResourceManager() != nullptr)
        setResourceManager(m_pApp->getResourceManager());
    QV::UIA::WindowBase::CreateData data;
    // Clears the single bit 0x20 and keeps the other default flags.
    data.setFlags(data.getFlags() & ~0x20u);
    if (!createPlatformWindow(data))
        return false;
    if (m_pApp != nullptr)
        setTitle(static_cast<const char*>(m_pApp->getApplicationTitle()));
    return true;
}

bool FrameWindow::init()
{
    FrameWindowBase::init();
    // The skin's button face, its deck A accent for the row under the mouse, its display colour
    // for the shadow and its secondary text for separators and marks.
    QV::KGL::PopupMenu::init(3, 0xff34373c, 0xff3d8bff, 0xff0e0f10, 0xffa0a4aa, true);
    // The screen sets decide which rows and forms show, so they come last, when the menus and
    // forms exist.
    buildMenus();
    reloadForm();
    initScreenSets();
    return true;
}

void FrameWindow::deInit()
{
    FrameWindowBase::deInit();
    // Releases the fonts taken by initFonts; a later initFonts call can take them again.
    deInitFonts();
    m_bFormsLoaded = false;
}

void FrameWindow::reloadForm()
{
    PanelFormManager* manager = getPanelFormManager();
    // Every form added below lays the window out again; sized to its forms and drawn each time,
    // the window would draw itself whole once per form (a start drew it some twenty times). It is
    // sized once, when the rows stand, and drawn once after.
    const bool autoSize = manager->getAutoSizeWindow();
    manager->setAutoSizeWindow(false);
    // The guard is a counter, lowered again near the end. There is no return in between, and one
    // added there would leave it raised.
    ++manager->getRedrawGuard();
    manager->m_bRowLayout = false;
    // The reset comes before fillDeckRow, which destroys the earlier deck and mixer forms as it
    // puts new ones in their places.
    manager->resetForms();
    FrameWindowBase::reloadForm();

    m_header.setResourceManager(getResourceManager());
    if (m_header.create(25))
    {
        m_header.setVisible(true);
        manager->addFormEx(&m_header, eRowHeader, 0, 0);
        m_header.reloadForm();
        m_header.setResizable(true, m_header.getSize());
    }
    else
        Log::log(Log::eError, String(L"Main window: the skin has no usable header form 25."));

    // Builds four rows: both pairs, each in the big and the small style. All of them exist from
    // the start, so a change of deck style can show another row without loading forms.
    for (int pair = 0; pair < 2; ++pair)
        for (int style = 0; style < 2; ++style)
            fillDeckRow(pair, style);
    // Only deck A in the big style is tested, as a sample for the whole skin. The message is
    // information, not an error, and loading goes on.
    if (!m_pitchForms[0][0] || !m_effectForms[0][0] || !m_eqForms[0][0] || !m_channelForms[0][0])
        Log::log(Log::eInfo, String(L"Main window: the skin has no pitch, effect, EQ or channel forms yet; "
                                    L"the deck rows show the decks and the mixer."));

    // Each entry holds the form, its resource id and its row. The ids do not follow the order of
    // the rows: the middle bar is resource 6 and the lower bar resource 5.
    const std::pair<QV::KGL::Form*, std::pair<uint32_t, unsigned>> bars[] = {
        {&m_upperBar, {4, eRowUpperBar}}, {&m_middleBar, {6, eRowMiddleBar}}, {&m_lowerBar, {5, eRowLowerBar}}};
    for (const auto& [form, where] : bars)
    {
        form->setResourceManager(getResourceManager());
        if (form->create(where.first))
        {
            form->setResizable(true, QV::GP::Point(1, form->getSize().y));
            manager->addFormToRow(form, where.second, 0);
        }
    }
    m_footer.setResourceManager(getResourceManager());
    if (m_footer.create(97))
    {
        m_footer.reloadForm();
        m_footer.setResizable(true, m_footer.getSize());
        manager->addFormToRow(&m_footer, eRowFooter, 0);
    }
    // The row layout and the automatic size are both back in place before doLayout, so that this
    // one pass works with the final settings.
    manager->m_bRowLayout = true;
    manager->setAutoSizeWindow(autoSize);
    manager->doLayout(nullptr);
    // Events of these two header controls arrive in onControlEvent. A skin may lack either, hence
    // the check.
    for (uint32_t id : {HeaderForm::kLayoutMenuButton, HeaderForm::kLayoutName})
        if (QV::KGL::Control* control = m_header.getControl(id))
            control->addEventListener(this);
    // Has to follow the creation of the forms, because forms that are not initialised are skipped.
    setColorFrameBG(kFrameColor);
    m_bFormsLoaded = true;
    m_bStartingValues = true;
    // Lowered before the invalidate, so that the one full redraw is not held back by this method's
    // own guard.
    --manager->getRedrawGuard();
    manager->onInvalidate(false);
}

void FrameWindow::fillDeckRow(int pair, int style)
{
    PanelFormManager* manager = getPanelFormManager();
    const RowResources& res = kRowResources[style];
    // Relies on each small row following its big row in the enum: pair 1 in style 1 gives 7 + 1 =
    // 8, eRowDecksCDSmall.
    const unsigned row = (pair == 0 ? eRowDecksABBig : eRowDecksCDBig) + unsigned(style);
    // Pair 0 covers decks 0 and 1, pair 1 covers decks 2 and 3.
    const int left = 2 * pair;
    const int right = left + 1;
    auto spacer = [&](int index, uint32_t resource)
    {
        // The spacers are members held by value, ten for each row, so an index must be below 10
        // and be used once per row.
        QV::KGL::Form& form = m_spacers[style][pair][index];
        form.setResourceManager(getResourceManager());
        if (form.create(resource))
            manager->addFormToRow(&form, row, 0);
    };
    // The deck and mixer forms of their own issues take these places; a place whose form the
    // skin lacks stays empty.
    auto place = [&](FormPtr& slot, uint32_t resource)
    {
        slot = makeForm(resource, true, false);
        if (slot)
            manager->addFormToRow(slot.get(), row, 0);
    };
    const Deck::eDisplayMode mode = style == 0 ? Deck::eDisplayModeBig : Deck::eDisplayModeSmall;
    auto placeMixer = [&](FormPtr& slot, FormPtr form)
    {
        // The move also deletes the form held before, even when the new one is null, so a failed
        // load leaves an empty slot and not an old form.
        slot = std::move(form);
        if (slot)
            manager->addFormToRow(slot.get(), row, 0);
    };
    using namespace Base::GUI::Mixer;
    // Part 0 is the effect form, 1 the EQ form and any other value the channel form.
    auto strip = [&](int d, int part)
    {
        QV::KGL::ResourceManager* resources = getResourceManager();
        if (part == 0)
            placeMixer(m_effectForms[style][d], makeMixerForm<ChannelFXForm>(resources, res.effect, m_pApp, mode, d));
        else if (part == 1)
            placeMixer(m_eqForms[style][d], makeMixerForm<ChannelEQForm>(resources, res.eq, m_pApp, mode, d));
        else
            placeMixer(m_channelForms[style][d], makeMixerForm<ChannelForm>(resources, res.channel, m_pApp, mode, d));
    };
    auto deck = [&](int d)
    {
        auto form = std::make_unique<Deck::DeckForm>();
        form->setResourceManager(getResourceManager());
        // Both calls must succeed before the form is shown or stored. Otherwise the slot is reset,
        // and getDeckForm returns null for it.
        if (form->createAndInit(m_pApp, res.deck, mode, unsigned(d)) && form->reloadForm())
        {
            form->setVisible(true);
            form->setResizable(true, QV::GP::Point(1, form->getSize().y));
            // A press on this control is what starts dragging the deck. A form without it is still
            // used, and only the log tells of it.
            if (QV::KGL::Control* handle = form->getControl(kDeckHandle))
                handle->addEventListener(this);
            else
            {
                String text;
                text.format(L"Main window: deck form %u lacks its handle control 1.", res.deck);
                Log::log(Log::eError, text);
            }
            // The manager gets the raw pointer before the move. Moving a unique_ptr does not move
            // the form, so that pointer stays valid while the array owns it.
            manager->addFormToRow(form.get(), row, 0);
            m_deckForms[style][d] = std::move(form);
        }
        else
            m_deckForms[style][d].reset();
        auto pitch = std::make_unique<Deck::DeckPitchForm>();
        pitch->setResourceManager(getResourceManager());
        if (pitch->createAndInit(res.pitch, m_pApp, mode, unsigned(d)))
        {
            pitch->setVisible(true);
            manager->addFormToRow(pitch.get(), row, 0);
            m_pitchForms[style][d] = std::move(pitch);
        }
        else
            m_pitchForms[style][d].reset();
    };
    // The calls add the forms in row order: the strips mirror around the mixer, as effect, EQ,
    // channel on the left and channel, EQ, effect on the right. The pitch form is not mirrored; it
    // follows its deck on both sides.
    spacer(0, res.firstSpacer);
    deck(left);
    spacer(1, res.separator);
    strip(left, 0);
    spacer(2, res.separator);
    strip(left, 1);
    spacer(3, res.separator);
    strip(left, 2);
    spacer(4, res.separator);
    placeMixer(m_mixerForms[style][pair],
               makeMixerForm<MixerMainForm>(getResourceManager(), res.mixer, m_pApp, mode, pair));
    spacer(5, res.separator);
    strip(right, 2);
    spacer(6, res.separator);
    strip(right, 1);
    spacer(7, res.separator);
    strip(right, 0);
    spacer(8, res.separator);
    deck(right);
    spacer(9, res.lastSpacer);
}

void FrameWindow::setColorFrameBG(uint32_t colour)
{
    auto paint = [colour](QV::KGL::Form* form)
    {
        // Leaves out panels that are null and members whose resource could not be created.
        if (form != nullptr && form->isInitialized())
            form->setBackgroundColor(colour);
    };
    paint(&m_header);
    paint(&m_upperBar);
    paint(&m_middleBar);
    paint(&m_lowerBar);
    // Covers all 2 x 2 x 10 = 40 spacers, including those of rows not shown at the moment. Deck
    // and mixer forms are not painted here.
    for (auto& style : m_spacers)
        for (auto& pair : style)
            for (QV::KGL::Form& spacer : pair)
                paint(&spacer);
    paint(getBrowserPanel());
    paint(getDetailsForm());
    paint(getMessagesForm());
    paint(&m_footer);
}

void FrameWindow::initFonts(unsigned size)
{
    // Gives back the fonts of an earlier call first, so that a change of size does not take each
    // font twice.
    deInitFonts();
    QV::KGL::FontManager* fonts = getResourceManager() != nullptr ? getResourceManager()->getFontManager() : nullptr;
    if (fonts == nullptr)
        return;
    for (const FontSetup& setup : kFonts)
    {
        QV::KGL::Font* font = fonts->allocResource(setup.id, false);
        if (font == nullptr)
            continue;
        // Noted only after the font was obtained, so deInitFonts releases exactly the fonts held.
        m_heldFonts.push_back(setup.id);
        // With size 12, font 7 has height 0 in the table and becomes 12, while font 8 stays at 10.
        const int32_t height = setup.height == 0 ? int32_t(size) : setup.height;
        font->m_uTextColor = setup.text;
        font->m_uSelectionTextColor = setup.selected;
        font->m_uSelectionBackgroundColor = setup.background;
        font->setFontResourceID(kFontData);
        font->setFontHeight(height);
        font->setMode(QV::KGL::Font::eModeTrueType);
        // Heights up to 10 get wide spacing unless the table forces normal. Font 8 at height 10 is
        // wide, font 16 at the same height is normal, and font 3 at 11 is normal.
        font->setLetterSpacing(height > 10 || setup.forceSpacing ? QV::KGL::eLetterSpacingNormal
                                                                 : QV::KGL::eLetterSpacingWide);
    }
    m_bFontsInitialised = true;
    // The dialogs draw their words in the main window's typeface; without it they show blank.
    app::DisqoraDialogBaseStatic::setFont(kFontData);
    // Forms already on screen still show the old text, so each one is marked for redrawing.
    if (getFormManager() != nullptr)
        for (uint32_t i = 0; i < getFormManager()->getFormCount(); ++i)
            if (QV::KGL::Form* form = getFormManager()->getFormAtIndex(i))
                form->invalidate(0);
}

void FrameWindow::deInitFonts()
{
    // Makes repeated calls harmless: initFonts calls this each time, even before any font was
    // taken.
    if (!m_bFontsInitialised)
        return;
    if (QV::KGL::FontManager* fonts = getResourceManager() != nullptr ? getResourceManager()->getFontManager() : nullptr)
    {
        for (uint32_t id : m_heldFonts)
            fonts->releaseResource(id);
        m_heldFonts.clear();
    }
    m_bFontsInitialised = false;
}

ProgressIndicator* FrameWindow::getProgressIndicator()
{
    Browser::BrowserFormBase* browser = getBrowser();
    return browser != nullptr ? browser->getProgressIndicator() : nullptr;
}

} // namespace Base::GUI::MainWindow
