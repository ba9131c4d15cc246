/*
 * Reads the demo project's data dictionary and message definitions from its files, links each
 * message's items to that dictionary, and turns the messages into sentence layouts. The
 * constructor loads the dictionary before the messages, so linking can resolve against a complete
 * dictionary.
 */
#pragma once
// The demo project's messages as sentence layouts, read straight from its
// files (no project around them).

#include "BlockReader.h"
#include "DataFileReader.h"
#include "MessageFileReader.h"
#include "SentenceLayout.h"
#include "TestSupport.h"

#include <vector>

namespace rvf::test {

struct DemoDefinitions {
    DataDictionary dictionary;
    std::vector<MessageDef> messages; // linked to `dictionary`

    DemoDefinitions()
    {
        const std::string rdf = readBytes(examplePath("demo/demo.rdf"));
        BlockReader dataReader(rdf);
        loadDataDictionary(dataReader, dictionary, ReportContext{});
        const std::string mdf = readBytes(examplePath("demo/demo.mdf"));
        BlockReader messageReader(mdf);
        messages = readMessages(messageReader, ReportContext{});
        // Linking runs only after both files are read, one pass over every message.
        for (MessageDef &message : messages)
            linkItems(message, dictionary);
    }
    DemoDefinitions(const DemoDefinitions &) = delete;

    std::vector<SentenceLayout> layouts() const
    {
        std::vector<SentenceLayout> out;
        // Layouts come out in the same order as the messages were read.
        for (const MessageDef &message : messages)
            out.push_back(layoutOf(message));
        return out;
    }
};

} // namespace rvf::test
