// The play history: a content list whose rows each carry when a deck took the entry, on which
// day, how long it played and on which deck.
#pragma once

#include "collection/ContentList.h"

#include <vector>

// The records change on the thread that edits the list, under the model lock the edit holds.
class ContentListHistory : public ContentList
{
public:
    // One row's record.
    struct DataExt
    {
        float m_startTime = 0.0f; // seconds since midnight, local time
        int m_startDate = 0;      // packed year << 16 | month << 8 | day; 0 when unknown
        float m_duration = 0.0f;  // seconds the deck played the entry
        int m_deck = -1;          // 0-3 for decks A-D, -1 for none
    };

    // A history holds an entry as often as it was played: it is never a set.
    ContentListHistory(IAppBase* app, bool set, SmartPtr<ContentCollectionManager>& manager,
                       SmartPtr<ContentCollection>& collection);
    ~ContentListHistory() override;

    EContentListTypes getContentListType() const override { return eContentListTypeProtocol; }
    // Takes over the other list's records with its rows when it is a history as well.
    ContentEntry& operator=(const ContentEntry& other) override;

    // False, leaving the outputs or the record alone, when index is not a row.
    bool getExtendedData(int index, float& startTime, int& startDate, float& duration, int& deck) const;
    bool setExtendedData(int index, float startTime, int startDate, float duration, int deck);

    // Start time, duration and deck of a row as the track list shows them; the other columns are
    // the list's. The caller holds the model lock.
    void getEntryValue(const ContentListItem& item, int column, QV::KGL::AlphaNumericalValue& value) override;

    // The EXTDATA element of row index; false when the row has no record.
    bool serializeExtendedEntryData(QV::XML::Node& node, int index, SmartPtr<ContentEntry>& entry,
                                    bool writing) override;
    void adjustExtendedDataOrder(const std::vector<int>& order) override;
    void copyExtendedData(int index, SmartPtr<ContentList>& source, int sourceIndex) override;

    // Each edit keeps one record per row, attached to its row.
    int add(SmartPtr<ContentEntry> entry, int index, bool overwrite, bool importNew,
            bool useRegistered) override;
    int addEntries(const std::vector<SmartPtr<ContentEntry>>& entries, bool importNew, bool useRegistered,
                   std::vector<int>* positions = nullptr) override;
    bool remove(int index) override;
    bool move(int from, int to) override;
    bool clear() override;
    // The rows of an entry the collection dropped leave with their records.
    void onContentCollectionEntryRemoved(SmartPtr<ContentEntry>& entry) override;

private:
    // Cuts the records to, or fills them up to, the number of rows.
    void fitRecords();

    std::vector<DataExt> m_extendedData;
};
