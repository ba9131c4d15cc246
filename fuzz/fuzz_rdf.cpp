// Any bytes as a receiver data file, loaded into a dictionary. The dictionary
// must iterate in descending identifier order (bytes unsigned), find every
// field it holds under its identifier, and keep the visible limits.

#include "BlockReader.h"
#include "DataFileReader.h"
#include "Limits.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace rvf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    WarningLog log;
    DataDictionary dictionary;
    BlockReader reader(std::string(reinterpret_cast<const char *>(data), size));
    loadDataDictionary(reader, dictionary, ReportContext{&log, "f.mdf", "f.rdf"});

    std::size_t count = 0;
    const std::string *previous = nullptr;
    for (const DataField &field : dictionary) {
        ++count;
        if (field.identifier.empty() || field.identifier.size() > kItemTextMax || field.name.size() > kItemTextMax)
            std::abort();
        if (previous && !(field.identifier < *previous)) // std::string compares bytes unsigned
            std::abort();
        if (dictionary.find(field.identifier) != &field)
            std::abort();
        previous = &field.identifier;
    }
    if (count != dictionary.size())
        std::abort();
    // A second load of the same bytes adds nothing: every identifier is taken.
    BlockReader again(std::string(reinterpret_cast<const char *>(data), size));
    loadDataDictionary(again, dictionary, ReportContext{&log, "f.mdf", "f.rdf"});
    if (dictionary.size() != count)
        std::abort();
    return 0;
}
