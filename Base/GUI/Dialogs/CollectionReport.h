// What the consistency report shows and does, apart from its window: the five totals of its
// summary, the removal of missing tracks from the collection after a question that names how many
// go (tracks on a volume that is not mounted are kept, and the question says so), and the pruning
// of the missing list once tracks have been found again. Main thread.
#pragma once

#include "collection/ContentList.h"

#include <functional>
#include <string>

namespace Base::GUI::Dialogs
{

class CollectionReport
{
public:
    struct Summary
    {
        int total = 0;
        int missing = 0;
        // Readable tracks without a track id, and with one but no stripe; together toAnalyze.
        int notAnalyzed = 0;
        int missingStripe = 0;
        int toAnalyze = 0;
    };
    // Shows a text; with question, Yes answers true. Without it the text only informs.
    using Ask = std::function<bool(const std::string& text, bool question)>;

    static Summary summarize(const SmartPtr<ContentList>& collection, const SmartPtr<ContentList>& missing,
                             const SmartPtr<ContentList>& analyze);
    // Asks first and removes, on Yes, the missing list's tracks that are still unreadable and lie
    // on a mounted volume, from the collection list and from the missing list. Returns how many
    // went; nothing is asked for an empty missing list.
    static int removeMissing(const SmartPtr<ContentList>& collection, const SmartPtr<ContentList>& missing,
                             const Ask& ask);
    // Drops the tracks that are readable again from the missing list, last first.
    static void dropFound(const SmartPtr<ContentList>& missing);
};

} // namespace Base::GUI::Dialogs
