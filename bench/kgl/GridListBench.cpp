// The grid list over 100,000 owner rows: scrolling one page and repainting the list (goal: under
// 4 ms), selecting all rows with a Shift range, sorting by one column (goal: under 100 ms) and
// fitting a column to its contents. The font is TrueType from the system's sans family.
#include "bench/kgl/BenchFontResources.h"
#include "gp/src/FourCharCode.h"
#include "gp/src/Region.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Lists/ListControlCustomControls_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "platform/font/FontFace.h"
#include "uia/src/AppModule.h"
#include "uia/src/draw/Picture.h"
#include "uia/src/draw/ResourceMap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

namespace
{

// Fills a four-column list with 100,000 generated rows, places it on a 1280 by 800 form and times
// four operations on it. The list reads its cells through an index from visible row to stored row;
// sorting rearranges only that index, while the selection flags stay with the stored rows. Each
// benchmark builds its own kit once, before the timed loop, so scroll offset, row order and
// selection carry over from one iteration to the next.
constexpr uint32_t kGridBenchFontData = 21;
// The id under which the kit allocates the font and by which the list picks its row and header
// fonts. The font in turn refers to the data id above, so both must match the pair given to
// FontResources in shared().
constexpr uint32_t kGridBenchFont = 2;
constexpr int kGridBenchRows = 100000;

class GridBenchModule : public QV::UIA::AppModule
{
public:
    bool init() override { return true; }
    void deInit(bool) override {}
};

// A track list: title, artist, BPM, key; rows are reordered through an index on sorting.
class GridBenchList : public QV::KGL::DETAIL::ListControlCustomControls
{
public:
    GridBenchList() : ListControlCustomControls(4)
    {
        m_rows.resize(kGridBenchRows);
        for (int i = 0; i < kGridBenchRows; ++i)
        {
            Row& row = m_rows[static_cast<size_t>(i)];
            // 7919 shares no factor with 100,000, so every title gets a different number, in
            // scattered order: rows 0, 1 and 13 get 0, 7919 and 2947. The largest product, 99,999
            // * 7919, is about 792 million and still fits an int.
            row.title = "Track title number " + std::to_string((i * 7919) % kGridBenchRows);
            row.artist = "Artist " + std::to_string(i % 997);
            row.bpm = 90 + (i * 31) % 80;
            // Twelve is even, so number and letter are tied: rows 0, 1 and 11 get 1B, 2A and 12A,
            // and only 12 different keys exist.
            row.key = std::to_string(1 + i % 12) + (i % 2 != 0 ? "A" : "B");
        }
        m_order.resize(m_rows.size());
        // The index starts as the identity: visible row n shows stored row n until the first sort.
        std::iota(m_order.begin(), m_order.end(), 0);
    }
    int getNumRows() const override { return static_cast<int>(m_order.size()); }
    // The flag is kept in the stored row, not by visible position, so a selected track stays
    // selected wherever a sort moves it.
    void setRowSelected(int row, bool selected) override { at(row).selected = selected; }
    bool getRowSelected(int row) const override { return m_rows[m_order[static_cast<size_t>(row)]].selected; }
    void getCellValue(int row, int dataCol, QV::KGL::AlphaNumericalValue& value) override
    {
        const Row& r = at(row);
        switch (dataCol)
        {
        case 0:
            value.setString(r.title);
            break;
        case 1:
            value.setString(r.artist);
            break;
        case 2:
            value = QV::KGL::AlphaNumericalValue(r.bpm, QV::KGL::eValueModeInt);
            break;
        default:
            value.setString(r.key);
            break;
        }
    }
    const std::string& getHeaderText(int dataCol) override { return m_headers[static_cast<size_t>(dataCol)]; }
    int getCellType(int) const override { return 2; }
    int getIcon1Index(int) const override { return -1; }
    int getIcon2Index(int) const override { return -1; }
    // Sorts by the first key only and ignores further ones; an empty list of keys leaves the order
    // as it is. The key's column is translated to a data column first, because the comparison
    // switches on data columns. The sort is stable, so rows with equal values, such as the many
    // that share a BPM, keep their previous order.
    void onSortRequest(const SortList& keys) override
    {
        if (keys.empty())
            return;
        const int col = getDataColumn(static_cast<int>(keys.front().first));
        const bool reverse = keys.front().second == eSortReverse;
        std::stable_sort(m_order.begin(), m_order.end(),
                         [&](size_t a, size_t b)
                         {
                             // Descending order swaps the operands instead of negating the result.
                             // A negated "less" would be true for equal values, which
                             // std::stable_sort does not allow.
                             const Row& x = m_rows[reverse ? b : a];
                             const Row& y = m_rows[reverse ? a : b];
                             switch (col)
                             {
                             case 0:
                                 return x.title < y.title;
                             case 1:
                                 return x.artist < y.artist;
                             case 2:
                                 return x.bpm < y.bpm;
                             default:
                                 return x.key < y.key;
                             }
                         });
    }

private:
    struct Row
    {
        std::string title;
        std::string artist;
        int bpm = 0;
        std::string key;
        bool selected = false;
    };
    Row& at(int row) { return m_rows[m_order[static_cast<size_t>(row)]]; }
    const Row& at(int row) const { return m_rows[m_order[static_cast<size_t>(row)]]; }

    std::vector<Row> m_rows;
    std::vector<size_t> m_order;
    std::vector<std::string> m_headers{"Title", "Artist", "BPM", "Key"};
};

struct GridBenchKit
{
    // Builds from the bottom up: regions and resources, then the font under its id, then the form,
    // which gets the resource manager before its init, and last the list, which refers to the font
    // by id.
    GridBenchKit()
    {
        QV::GP::Region::init();
        resources.init(1, 1);
        font = resources.getFontManager()->allocResource(kGridBenchFont, false);
        font->setFontHeight(13);
        font->setFontResourceID(kGridBenchFontData);
        font->m_uTextColor = 0xFFE8E8E8;
        form.setResourceManager(&resources);
        form.resize(QV::GP::Point(1280, 800));
        form.init();
        list = new GridBenchList();
        list->setPosition(QV::GP::Rect(0, 0, 1280, 800));
        form.addControl(list);
        list->setVisible(true);
        list->setEnable(true);
        list->setListFontID(kGridBenchFont);
        list->setHeaderFontID(kGridBenchFont);
        list->setListColor(0xFF202428);
        list->setListSelectionColor(0xFF3060A0);
        list->setHeaderColor(0xFF404850);
        list->setColumnWidth(0, 420);
        list->setColumnWidth(1, 300);
        list->setSelectionMode(QV::KGL::eSelectionMultiple);
        target.setSize(1280, 800, true);
    }
    // Built on the first call and kept until the program ends, so later kits reuse the same font
    // resources.
    static const kglbench::FontResources& shared()
    {
        static const kglbench::FontResources s_resources(kGridBenchFontData, kGridBenchFont);
        return s_resources;
    }
    // Takes things down in the reverse order: the controls leave the form before it is closed, and
    // the font is released while its manager still exists.
    ~GridBenchKit()
    {
        form.removeAllControls();
        form.deInit();
        resources.getFontManager()->releaseResource(kGridBenchFont);
        resources.deInit();
        QV::GP::Region::deInit();
    }
    GridBenchModule module;
    const kglbench::FontResources& data = shared();
    QV::KGL::ResourceManager resources;
    QV::KGL::Font* font = nullptr;
    QV::KGL::Form form;
    GridBenchList* list = nullptr;
    QV::UIA::Picture target;
};

void BM_GridScrollOnePageAndRepaint100kRows(benchmark::State& state)
{
    GridBenchKit kit;
    const QV::GP::Region all(kit.list->getRect());
    const int page = kit.list->getWorkArea().height();
    int y = 0;
    for (auto _ : state)
    {
        // The origin moves up by one page per iteration and returns to 0 once it passes the end.
        // With a page of 700 and a total height of 2,000, y would run -700, -1400, 0, -700.
        y -= page;
        if (y < -kit.list->getTotalHeight())
            y = 0;
        kit.list->setOrigin(QV::GP::Point(0, y), false);
        kit.list->onDraw(kit.target, all);
        benchmark::DoNotOptimize(kit.target.getPixels()[0]);
    }
}
BENCHMARK(BM_GridScrollOnePageAndRepaint100kRows)->Unit(benchmark::kMillisecond);

void BM_GridSelectAll100kRows(benchmark::State& state)
{
    GridBenchKit kit;
    for (auto _ : state)
    {
        // The first call enters row 0 plainly, as the start of the range; the second, with its
        // last flag set, extends it to row 99,999. Both are timed.
        kit.list->onEnterRow(0, 0, false, false);
        kit.list->onEnterRow(kGridBenchRows - 1, 0, false, true);
        benchmark::DoNotOptimize(kit.list->getRowSelected(kGridBenchRows / 2));
    }
}
BENCHMARK(BM_GridSelectAll100kRows)->Unit(benchmark::kMillisecond);

void BM_GridSortByOneColumn100kRows(benchmark::State& state)
{
    // The first pass starts from the scattered titles, each later one from the order the pass
    // before it left.
    GridBenchKit kit;
    // The title column, alternating direction so that every pass really reorders.
    int direction = 1;
    for (auto _ : state)
    {
        kit.list->setColumnSortDirection(0, direction);
        direction = -direction;
    }
}
BENCHMARK(BM_GridSortByOneColumn100kRows)->Unit(benchmark::kMillisecond);

void BM_GridFitColumnToContents100kRows(benchmark::State& state)
{
    // Column 0 holds the titles, 20 to 24 characters long and all different.
    GridBenchKit kit;
    for (auto _ : state)
        benchmark::DoNotOptimize(kit.list->getOptimalColumnWidth(0));
}
BENCHMARK(BM_GridFitColumnToContents100kRows)->Unit(benchmark::kMillisecond);

} // namespace
