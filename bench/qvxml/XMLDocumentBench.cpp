// Writing and reading a collection-sized document: 2,000 track elements of 16 attributes each.
#include "qvxml/src/Document.h"
#include "qvxml/src/Init_XML.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

// Times XML serialising and parsing on one generated document. Both benchmarks hold the library
// open through a scoped guard declared before the documents, so that it closes after they are
// destroyed. The writer times only the conversion to text, while the parser first makes that text
// untimed and then fills a new document in each iteration.
struct XMLLibrary
{
    XMLLibrary() { QV::XML::Lib::init(0x1000002, 69); }
    ~XMLLibrary() { QV::XML::Lib::deInit(); }
};

void buildCollection(QV::XML::Document& document, int tracks)
{
    document.create("COLLECTION");
    QV::XML::Node root;
    document.getRoot(root);
    for (int i = 0; i < tracks; ++i)
    {
        QV::XML::Node track;
        root.addChild("TRACK", nullptr, &track);
        for (int a = 0; a < 16; ++a)
        {
            // Names run downwards, from ATTR15 to ATTR0, while the value numbers rise: track 2
            // with a = 3 gets ATTR12 = "value 35 & more". The ampersand makes escaping part of the
            // cost.
            const std::string name = "ATTR" + std::to_string(15 - a);
            track.addAttribute(name.c_str(), ("value " + std::to_string(i * 16 + a) + " & more").c_str());
        }
    }
}

void BM_WriteCollection(benchmark::State& state)
{
    XMLLibrary library;
    QV::XML::Document document;
    buildCollection(document, static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state)
    {
        const std::string text = document.toText();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteCollection)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ParseCollection(benchmark::State& state)
{
    XMLLibrary library;
    std::string text;
    {
        // This scope frees the source document before timing starts, so only its text is left.
        QV::XML::Document document;
        buildCollection(document, static_cast<int>(state.range(0)));
        text = document.toText();
    }
    for (auto _ : state)
    {
        QV::XML::Document document;
        benchmark::DoNotOptimize(document.parse(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseCollection)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
