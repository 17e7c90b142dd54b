// Drawing costs of the toolkit: a full redraw of a window-sized form of 200 labelled controls
// (goal: under 4 ms, a quarter of a 60 Hz frame), and one 40-character line of TrueType text from a
// warm glyph cache. Resources live in the process-wide resource map, as a loaded container's do.
#include "gp/src/FourCharCode.h"
#include "bench/kgl/BenchFontResources.h"
#include "gp/src/Region.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Detail/TextPanelItem_KGL.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "platform/font/FontFace.h"
#include "uia/src/AppModule.h"
#include "uia/src/draw/Picture.h"
#include "uia/src/draw/ResourceMap.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{

using QV::KGL::Control;
using QV::KGL::Form;

// Draws into an off-screen Picture, with no window involved. Toolkit brings up what both
// benchmarks need: the region system, the shared font records, a resource manager and one font.
// The first benchmark fills a Form with LabelControls and redraws it through its invalid region,
// while the second calls the font directly. The Toolkit has to be declared first in each
// benchmark, so that forms, pictures and regions are gone before it shuts down.
constexpr uint32_t kFontData = 20;
constexpr uint32_t kFont = 1;

// A module with nothing to start or stop. As Toolkit's first member it is constructed before the
// resource manager and destroyed after it.
class BenchModule : public QV::UIA::AppModule
{
public:
    bool init() override { return true; }
    void deInit(bool) override {}
};

class LabelControl : public Control
{
public:
    void onInit(Form* form) override
    {
        Control::onInit(form);
        initTextPanelItem(m_face);
    }
    // Undoes onInit() in reverse: the text item goes first, while the base control is still set
    // up.
    void onDestroy() override
    {
        deInitTextPanelItem(m_face);
        Control::onDestroy();
    }
    void onDraw(QV::UIA::Picture& picture) override
    {
        // The qualified name selects the base class's draw, which paints the face without the
        // text. The text has to follow, or the face would cover it.
        m_face.QV::KGL::DETAIL::PanelItem::draw(picture, getRect(), 0, getRect());
        m_face.drawText(picture, getRect(), getRect(), nullptr, false, 0);
    }
    QV::KGL::DETAIL::TextPanelItem m_face;
};

struct Toolkit
{
    Toolkit()
    {
        // Comes first here and last in the destructor, so the region system is up for as long as
        // the font and resources are in use.
        QV::GP::Region::init();
        resources.init(1, 1);
        font = resources.getFontManager()->allocResource(kFont, false);
        font->setFontHeight(13);
        font->setFontResourceID(kFontData);
        font->m_uTextColor = 0xFFE8E8E8;
    }
    // A function-local static: the first Toolkit builds it and it stays until the process exits.
    // The data member calls this before the constructor body runs, so the font records are in the
    // map when the font is requested.
    static const kglbench::FontResources& shared()
    {
        static const kglbench::FontResources s_resources(kFontData, kFont);
        return s_resources;
    }
    ~Toolkit()
    {
        resources.getFontManager()->releaseResource(kFont);
        resources.deInit();
        QV::GP::Region::deInit();
    }
    BenchModule module;
    // The map keeps the first data added for an id: one set of resources serves every run.
    const kglbench::FontResources& data = shared();
    QV::KGL::ResourceManager resources;
    // Belongs to the resource manager's font manager; the destructor hands it back with
    // releaseResource() rather than deleting it.
    QV::KGL::Font* font = nullptr;
};

void BM_FullRedraw1280x800With200Controls(benchmark::State& state)
{
    Toolkit kit;
    Form form;
    form.setResourceManager(&kit.resources);
    form.setORBMode(Form::eORBCached);
    form.resize(QV::GP::Point(1280, 800));
    form.setBackgroundColor(0xFF202830);
    form.init();
    for (int i = 0; i < 200; ++i)
    {
        auto* label = new LabelControl();
        // Sixteen columns of 80 pixels fill the 1280 width, and 200 labels need 13 rows of 60, or
        // 780 of the 800 height. Label 199 is in column 7, row 12, with its cell at (560, 720).
        const int x = (i % 16) * 80;
        const int y = (i / 16) * 60;
        label->setPosition(QV::GP::Rect(x + 4, y + 4, x + 76, y + 56));
        label->setTransparent(false);
        label->m_face.setDrawMode(QV::KGL::eDrawModeColor);
        label->m_face.setColor(0xFF3A4450);
        label->m_face.setText("Gain " + std::to_string(i));
        label->m_face.setFontID(kFont, nullptr, false);
        label->m_face.setVertAlignment(QV::KGL::eAlignCenter);
        label->m_face.setHorzAlignment(QV::KGL::eAlignCenter);
        form.addControl(label);
    }
    QV::UIA::Picture target;
    target.setSize(1280, 800, true);
    QV::GP::Region region;
    for (auto _ : state)
    {
        // Each pass ends by resetting the invalid region, so the whole form must be marked again
        // or the next pass would have nothing to redraw.
        form.invalidate(0);
        form.getInvalidRegion(region, 0);
        form.onDraw(target, region);
        form.resetInvalidRegion();
        benchmark::DoNotOptimize(target.getPixels()[0]);
    }
}
BENCHMARK(BM_FullRedraw1280x800With200Controls)->Unit(benchmark::kMillisecond);

void BM_TrueTypeLineOf40CharactersWarmCache(benchmark::State& state)
{
    Toolkit kit;
    QV::UIA::Picture target;
    target.setSize(400, 20, true);
    // Cleared once, outside the loop: each pass draws over the same pixels, so only the text
    // drawing is timed.
    target.clear(0xFF202830);
    const char* line = "Deck A: Artist - Title (Extended Mix) 12";
    kit.font->draw(target, 0, 0, 400, 20, line); // warms the glyph cache
    for (auto _ : state)
    {
        kit.font->draw(target, 0, 0, 400, 20, line);
        benchmark::DoNotOptimize(target.getPixels()[0]);
    }
}
BENCHMARK(BM_TrueTypeLineOf40CharactersWarmCache)->Unit(benchmark::kMicrosecond);

} // namespace
