#pragma once
// The sentence layouts of the demo project's messages, in project order, for
// tests that check what the receiver sends against what the library makes.

#include "BlockReader.h"
#include "DataFileReader.h"
#include "MessageFileReader.h"
#include "SentenceLayout.h"
#include "TestSupport.h"

#include <string>
#include <vector>

namespace rvf::test {

inline std::vector<SentenceLayout> demoLayouts()
{
    DataDictionary dictionary;
    BlockReader dataReader(readBytes(examplePath("demo/demo.rdf")));
    loadDataDictionary(dataReader, dictionary, ReportContext{});
    BlockReader messageReader(readBytes(examplePath("demo/demo.mdf")));
    std::vector<SentenceLayout> layouts;
    for (MessageDef &message : readMessages(messageReader, ReportContext{})) {
        linkItems(message, dictionary);
        layouts.push_back(layoutOf(message));
    }
    return layouts;
}

// The stored titles of the demo's output messages, in project order.
inline std::vector<std::string> demoOutputTitles()
{
    std::vector<std::string> titles;
    for (const SentenceLayout &layout : demoLayouts())
        if (!layout.input)
            titles.push_back(layout.title);
    return titles;
}

} // namespace rvf::test
