// The track list's cells as the user works in them: the buttons and stars embedded in cells and
// what they ask for, and the track fields edited in place.
#include "Base/GUI/Browser/DisqoraListControl.h"

#include "app/api/IAppBase.h"
#include "collection/SearchExpression.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>

namespace Base::GUI::Browser
{

namespace
{

// Ids from 125 up index the column maps below as id minus 125: the rating selector, 133, reads
// entry 8 and so sits in column 22, and the pre-listen button, 134, reads entry 9, column 24.
constexpr int kRatingSelector = 133;
constexpr int kPreListenButton = 134;
// The code tests for store buttons with `id >= kFirstStoreButton`, so 135 to 139 are all treated
// as such. Any control that is not a store button needs an id below this one.
constexpr int kFirstStoreButton = 135;

constexpr uint32_t kSearchPicture = 54;
constexpr uint32_t kPreListenPicture = 15;
constexpr uint32_t kStorePicture = 91;

// The data column of each control id, 125 to 139; the second map leaves the store buttons out.
constexpr int kColumnIDMap[15] = {3, 7, 8, 9, 11, 17, 18, 5, 22, 24, 3, 2, 7, 8, 16};
// The map keeps its 15 entries so that ids 125 to 134 find the same columns as in the full map; -1
// takes the column away from the five store ids.
constexpr int kColumnIDMapNoTrackstore[15] = {3, 7, 8, 9, 11, 17, 18, 5, 22, 24, -1, -1, -1, -1, -1};

// The search a cell button asks for: the search attribute and the track's value as text.
struct CellSearch
{
    // Id of the cell control; it must be unique in the table, since the lookup keeps the last
    // match.
    int id;
    SearchExpression::EAttribute attribute;
    // Reads the value from the track when the button is used, so the search carries the field's
    // current text.
    String (*value)(const ContentEntryTrack&);
};

// Ids 132, 133 and 134 have no row because onEmbeddedControlEvent handles them itself. The store
// rows 135, 137 and 138 build the same searches as 125, 126 and 127; only their id makes the
// handler select the store first.
const CellSearch kCellSearches[] = {
    {125, SearchExpression::eAttributeArtist, [](const ContentEntryTrack& t) { return t.getArtist(); }},
    {126, SearchExpression::eAttributeRelease, [](const ContentEntryTrack& t) { return t.getAlbum(); }},
    {127, SearchExpression::eAttributeLabel, [](const ContentEntryTrack& t) { return t.getLabel(); }},
    {128, SearchExpression::eAttributeGenre, [](const ContentEntryTrack& t) { return t.getGenre(); }},
    {129, SearchExpression::eAttributeComment, [](const ContentEntryTrack& t) { return t.getComment(); }},
    {130, SearchExpression::eAttributeProducer, [](const ContentEntryTrack& t) { return t.getProducer(); }},
    {131, SearchExpression::eAttributeMix, [](const ContentEntryTrack& t) { return t.getMix(); }},
    {135, SearchExpression::eAttributeArtist, [](const ContentEntryTrack& t) { return t.getArtist(); }},
    {136, SearchExpression::eAttributeTitle, [](const ContentEntryTrack& t) { return t.getTitle(); }},
    {137, SearchExpression::eAttributeRelease, [](const ContentEntryTrack& t) { return t.getAlbum(); }},
    {138, SearchExpression::eAttributeLabel, [](const ContentEntryTrack& t) { return t.getLabel(); }},
    {139, SearchExpression::eAttributeRemixer, [](const ContentEntryTrack& t) { return t.getRemixer(); }},
};

// The field setter of each data column edited in place.
struct EditedField
{
    int column;
    void (*set)(ContentEntryTrack&, const String&);
};

// One table answers both questions: isEditableColumn looks for a row and setTrackField calls its
// setter. Adding a row therefore makes a column editable and also decides where its text goes. Two
// setters don't share their column's name: Lyrics writes through setKeyLyrics and Comment2 through
// setRating.
const EditedField kEditedFields[] = {
    {eContentListColumnTitle, [](ContentEntryTrack& t, const String& v) { t.setTitle(v); }},
    {eContentListColumnArtist, [](ContentEntryTrack& t, const String& v) { t.setArtist(v); }},
    {eContentListColumnRelease, [](ContentEntryTrack& t, const String& v) { t.setAlbum(v); }},
    {eContentListColumnLabel, [](ContentEntryTrack& t, const String& v) { t.setLabel(v); }},
    {eContentListColumnGenre, [](ContentEntryTrack& t, const String& v) { t.setGenre(v); }},
    {eContentListColumnComment, [](ContentEntryTrack& t, const String& v) { t.setComment(v); }},
    {eContentListColumnLyrics, [](ContentEntryTrack& t, const String& v) { t.setKeyLyrics(v); }},
    {eContentListColumnComment2, [](ContentEntryTrack& t, const String& v) { t.setRating(v); }},
    {eContentListColumnRemixer, [](ContentEntryTrack& t, const String& v) { t.setRemixer(v); }},
    {eContentListColumnProducer, [](ContentEntryTrack& t, const String& v) { t.setProducer(v); }},
    {eContentListColumnMix, [](ContentEntryTrack& t, const String& v) { t.setMix(v); }},
    {eContentListColumnCatalogNo, [](ContentEntryTrack& t, const String& v) { t.setCatalogNo(v); }},
};

// Common setup of the picture buttons in cells. The rectangle starts at 0, 0, so it gives only the
// button's size and no place in the list.
QV::KGL::Control* makeButton(uint32_t picture, int width, int height)
{
    auto* button = new QV::KGL::SwitchControl();
    button->setPosition(QV::GP::Rect(0, 0, width, height));
    button->setHasHotspotState(true);
    button->setLeftButtonOnly(true);
    button->setBehaviour(QV::KGL::SwitchControl::eBehaviourReleaseInside);
    button->setDrawMode(QV::KGL::eDrawModePicture);
    button->setPictureID(picture);
    button->setVisible(true);
    return button;
}

} // namespace

// ---- Controls in cells ----

const int* DisqoraListControl::getColumnIDMap() const
{
    // The choice is made on each call, so a change of the flag takes effect the next time the map
    // is asked for.
    return m_bShowTrackstoreIcons ? kColumnIDMap : kColumnIDMapNoTrackstore;
}

// Makes the control for an id, either as a drawing instance or as the live one that takes input.
// Null is a valid answer and means that nothing is drawn through a control for that id.
QV::KGL::Control* DisqoraListControl::initControl(int id, bool drawing)
{
    if (id == kRatingSelector)
    {
        // The stars are drawn as the cell's icons; only the live selector takes clicks.
        if (drawing)
            return nullptr;
        auto* stars = new QV::KGL::SelectorControl();
        stars->setPosition(QV::GP::Rect(0, 0, 64, 16));
        stars->setPictureID(kStarsPicture);
        stars->setMinValue(0.0f);
        stars->setMaxValue(5.0f);
        // Six values, 0 to 5 stars: the range counts the five steps between them.
        stars->setSteps(5);
        stars->setAnimation(true);
        stars->setVertical(false);
        stars->setBehaviour(QV::KGL::SelectorControl::eBehaviourClick);
        stars->setClickOffset(0);
        stars->setDragScale(0.0f);
        stars->setVisible(true);
        return stars;
    }
    // Ids 125 to 132 fall through to the search picture; that includes 132, whose search is built
    // without the table.
    QV::KGL::Control* button = nullptr;
    if (id == kPreListenButton)
        button = makeButton(kPreListenPicture, 16, 16);
    else if (id >= kFirstStoreButton)
        button = makeButton(kStorePicture, 14, 14);
    else
        button = makeButton(kSearchPicture, 14, 14);
    // Drawing instances of the store buttons take the current flag here and are remembered, so
    // that setShowTrackstoreIcons can switch them later. Live ones are left out because
    // prepareEnableControl sets their state.
    if (drawing && id >= kFirstStoreButton)
    {
        button->setEnable(m_bShowTrackstoreIcons);
        button->setVisible(m_bShowTrackstoreIcons);
        m_storeButtonPainters.push_back(button);
    }
    return button;
}

// The flag changes first, so the repaint requested at the end already works with the matching
// column map. The drawing instances need their own update because they copied the flag when they
// were made.
void DisqoraListControl::setShowTrackstoreIcons(bool show)
{
    m_bShowTrackstoreIcons = show;
    for (QV::KGL::Control* painter : m_storeButtonPainters)
    {
        painter->setEnable(show);
        painter->setVisible(show);
    }
    invalidate(0);
}

// Brings a control into line with the row it is about to serve. The stars take the track's ranking
// divided by 51, the reverse of rankingOfStars: 153 shows as 3. Without a track in the row the
// selector keeps its former value.
void DisqoraListControl::prepareEnableControl(QV::KGL::Control* control, int row, int)
{
    if (control == nullptr)
        return;
    const int id = int(control->getID());
    if (id == kRatingSelector)
    {
        if (auto* stars = dynamic_cast<QV::KGL::SelectorControl*>(control))
            if (SmartPtr<ContentEntryTrack> track = getTrackByIndex(row))
                stars->setValue(float(track->getRanking() / 51));
    }
    else if (id >= kFirstStoreButton)
    {
        control->setVisible(m_bShowTrackstoreIcons);
        control->setEnable(m_bShowTrackstoreIcons);
    }
}

// Adding 0.5 before the cut rounds to the nearest star: 2.4 gives 2 stars and 102, 2.5 gives 3 and
// 153. Values outside the scale are clamped, so -1 gives 0 and 7 gives 255.
int DisqoraListControl::rankingOfStars(float value)
{
    const int stars = int(value + 0.5f);
    return stars <= 0 ? 0 : stars >= 5 ? 255 : stars * 51;
}

// For the 64-pixel strip a slot is 64 / 5 = 12 pixels and the remaining 4 form the left margin. So
// x = 3 gives no star, 4 to 15 give one, 16 gives two and 63 gives five.
int DisqoraListControl::starsAt(int x, int width)
{
    constexpr int kStars = 5;
    const int slot = width / kStars;
    const int margin = width - kStars * slot;
    // This also returns before the division below when the strip is narrower than five pixels and
    // the slot would be 0.
    if (slot <= 0 || x < margin)
        return 0;
    // At x = 64, just past the strip, the formula yields 60 / 12 + 1 = 6; the minimum holds it at
    // five.
    return std::min(kStars, (x - margin) / slot + 1);
}

// Turns the use of a cell control into a change of the track or a request to the sinks. Rating and
// pre-listen return early; the remaining ids build a search expression. A row without a track is
// ignored.
void DisqoraListControl::onEmbeddedControlEvent(int id, QV::KGL::ControlEventData* data, int row, int)
{
    SmartPtr<ContentEntryTrack> track = getTrackByIndex(row);
    if (!track)
        return;
    if (id == kRatingSelector)
    {
        const auto* stars = dynamic_cast<const QV::KGL::SelectorControl*>(getLiveControl(id));
        const auto* event = static_cast<const QV::KGL::SelectorControl::SelectorControlEventData*>(data);
        float value = event != nullptr ? event->value : stars != nullptr ? stars->getValue() : 0.0f;
        // The pointer picks the star under it: the selector's own rounding to the nearest of its
        // six values would give the left half of each star one star less.
        const uint32_t uiEvent = event != nullptr ? event->m_uEventID : 0;
        if (stars != nullptr && event->m_pEventData != nullptr &&
            (uiEvent == QV::UIA::kEventMouseButton || uiEvent == QV::UIA::kEventMouseMove))
        {
            const auto* mouse = static_cast<const QV::UIA::MouseEventData*>(event->m_pEventData);
            // Subtracting the selector's left edge gives the offset within the strip. With the
            // edge at 200, a width of 64 and the pointer at 230, x is 30, which is (30 - 4) / 12 +
            // 1 = 3 stars and a ranking of 153.
            value = float(starsAt(mouse->m_iX - stars->getRect().left(), stars->getRect().width()));
        }
        track->setRanking(rankingOfStars(value));
        // The visible stars are the cell's icons and not this selector, so the list has to be
        // repainted to show the new ranking.
        invalidate(0);
        return;
    }
    if (id == kPreListenButton)
    {
        // The sink takes a non-const reference to a ContentEntry pointer, so the track pointer
        // needs a named variable of that type. All sinks are handed this same variable.
        SmartPtr<ContentEntry> entry(track.get());
        notify([&](DisqoraListControlSink* sink) { sink->onPreListenRequest(entry); });
        return;
    }
    SearchExpression expression;
    // Tempo is searched as a number with the similar operator, which the text-only table can't
    // express.
    if (id == 132)
    {
        expression.m_attribute = SearchExpression::eAttributeBPM;
        expression.m_operator = SearchExpression::eOperatorSimilar;
        expression.m_valueMode = SearchExpression::eValueModeNumber;
        expression.m_number = track->getBPM();
    }
    else
    {
        const CellSearch* search = nullptr;
        for (const CellSearch& s : kCellSearches)
            if (s.id == id)
                search = &s;
        // An id without a row asks for nothing: neither the store nor a search is requested.
        if (search == nullptr)
            return;
        expression.m_attribute = search->attribute;
        expression.m_operator = SearchExpression::eOperatorEqual;
        expression.m_valueMode = SearchExpression::eValueModeText;
        expression.m_text = search->value(*track);
    }
    if (id >= kFirstStoreButton)
    {
        // The store is requested before the search, so sinks have been told to select it by the
        // time the expression arrives. Button 135 thus sends two requests where 125, with the same
        // artist search, sends one.
        const String store(L"$TRACKSTORE");
        notify([&](DisqoraListControlSink* sink) { sink->onTreeSelectRequest(store); });
    }
    notify([&](DisqoraListControlSink* sink) { sink->onSearchRequest(expression); });
}

// ---- Editing in place ----

bool DisqoraListControl::isEditableColumn(int dataCol)
{
    for (const EditedField& field : kEditedFields)
        if (field.column == dataCol)
            return true;
    return false;
}

// The first matching row wins; without a match the track stays untouched and the caller learns it
// from the false result.
bool DisqoraListControl::setTrackField(ContentEntryTrack& track, int dataCol, const String& text)
{
    for (const EditedField& field : kEditedFields)
        if (field.column == dataCol)
        {
            field.set(track, text);
            return true;
        }
    return false;
}

bool DisqoraListControl::isCellEditable(int, int viewCol) const
{
    // The grid passes a position in the view, while the table of edited fields is keyed by data
    // column, hence the conversion.
    return m_bAllowInplaceEdit && !m_bRightButtonEvent && isEditableColumn(getDataColumn(viewCol));
}

// The keyboard filter goes on only once the base class has really opened an editor, so a refused
// start leaves the keyboard mapping working.
bool DisqoraListControl::startEditMode(int row, int viewCol)
{
    const bool started = ListControlCustomControls::startEditMode(row, viewCol);
    // Typed characters go to the cell, not to the keyboard mapping.
    if (started && isInEditMode() && m_pApp != nullptr)
        m_pApp->enableKeyboardCharFilter(true);
    return started;
}

bool DisqoraListControl::endEditMode(bool commit)
{
    // The mode is tested before the base call because that call is what ends it; testing
    // afterwards could miss the edit and leave the filter on.
    if (isInEditMode() && m_pApp != nullptr)
        m_pApp->enableKeyboardCharFilter(false);
    return ListControlCustomControls::endEditMode(commit);
}

// The other way out of an edit, with the same order as endEditMode: the filter goes off while the
// edit mode can still be seen.
bool DisqoraListControl::leaveEditMode(bool notify, uint32_t uiEventID, QV::UIA::EventData* uiEventData)
{
    if (isInEditMode() && m_pApp != nullptr)
        m_pApp->enableKeyboardCharFilter(false);
    return ListControlCustomControls::leaveEditMode(notify, uiEventID, uiEventData);
}

// Stores an edited text in its track when the grid reports an editor value. The event supplies
// only the cell; the text comes from the editor itself. The base class receives the event in every
// case, also when nothing was stored.
bool DisqoraListControl::fireEvent(uint32_t id, QV::KGL::ControlEventData* data)
{
    if (id == QV::KGL::DETAIL::kGridEventEditorValue && data != nullptr)
    {
        const auto* event = static_cast<const ListControlEventData*>(data);
        const QV::KGL::TextEditControl* editor = getTextEdit();
        if (SmartPtr<ContentEntryTrack> track = getTrackByIndex(event->getRow()); track && editor != nullptr)
        {
            // Each setter tells the track's listeners only when the value changed.
            if (setTrackField(*track, getDataColumn(event->getCol()), String(editor->getText().c_str())))
                invalidate(0);
        }
    }
    return ListControlCustomControls::fireEvent(id, data);
}

} // namespace Base::GUI::Browser
