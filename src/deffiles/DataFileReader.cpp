/*
 * Reads a receiver data file into a DataDictionary. BlockReader hands out one "Data:" block at a
 * time, walkSections finds each keyword in it, and parseDataBlock fills one DataField from the
 * values. Blocks without an identifier are reported and skipped. Names and identifiers that are
 * too long are reported and cut to kItemTextMax. One field and one set of working texts serve the
 * whole file.
 */
#include "DataFileReader.h"

#include "Limits.h"
#include "NumberScan.h"
#include "SectionWalk.h"
#include "TypeTables.h"

namespace rvf {
namespace {

enum DataSection {
    DS_Data, DS_Type, DS_Description, DS_Group, DS_Identifier, DS_Range, DS_Default,
    DS_Format, DS_Maxindex,
};

// Cuts a value read straight into its field; the report shows it whole.
void cutField(std::string &field, ErrorCode code, const ReportContext &context)
{
    // The report carries the full text before it is cut; a name one character over kItemTextMax is
    // reported whole and stored one character shorter.
    if (field.size() > kItemTextMax) {
        reportError(context, code, FileKind::DataFile, field);
        field.resize(kItemTextMax);
    }
}

void setType(DataField &field, std::string_view value)
{
    field.type = 0;
    field.isCounter = 0;
    // A ",counter" suffix sets isCounter and is removed before the type word is looked up. Any
    // other suffix is removed too, with isCounter 0. An unknown word leaves type 0.
    const std::size_t comma = value.find(',');
    if (comma != npos) {
        field.isCounter = value.substr(comma + 1) == "counter" ? 1 : 0;
        value = value.substr(0, comma);
    }
    if (auto id = idOfWord(TypeTable::ParamType, value))
        field.type = *id;
}

// Working texts that outlive one block, so that a whole file is read without
// growing them again for every item.
struct Scratch {
    std::string value;
    std::string text;
};

void parseDataBlock(DataField &field, std::string_view block, const ReportContext &context, Scratch &scratch)
{
    field.clear();
    std::string &value = scratch.value;
    const auto match = [](std::string_view line) { return matchDataKeyword(line); };
    // Values that are kept go straight into their fields; only the ones that
    // are read further pass through the working text.
    walkSections(block, match, [&](int keyword, std::size_t pos) -> std::size_t {
        // A keyword with no value position is passed through as npos.
        if (pos == npos)
            return npos;
        switch (keyword) {
        case DS_Data:
            pos = readLineValue(block, pos, field.name, '^');
            cutField(field.name, ErrorCode::ParameterNameTooLong, context);
            return pos;
        case DS_Range:
            // emplace makes the optional present even when the value read is empty, so a keyword
            // with a blank value still counts as given.
            return readLineValue(block, pos, field.range.emplace(), '^');
        case DS_Group:
            return readLineValue(block, pos, field.group.emplace());
        case DS_Type:
            pos = readCompactValue(block, pos, value);
            setType(field, value);
            return pos;
        case DS_Identifier:
            pos = readCompactValue(block, pos, field.identifier);
            cutField(field.identifier, ErrorCode::MessageIdTooLong, context);
            return pos;
        case DS_Default:
            return readCompactValue(block, pos, field.defaultValue.emplace());
        case DS_Format:
            return readCompactValue(block, pos, field.format.emplace());
        case DS_Maxindex:
            pos = readCompactValue(block, pos, value);
            // maxIndex keeps the value clear() gave it when the text is not a number.
            if (auto number = scanInt(value))
                field.maxIndex = number->value;
            return pos;
        case DS_Description: {
            std::string &text = scratch.text;
            text.clear();
            // Each description line, the last one included, is ended with CR LF.
            pos = forEachValueLine(block, pos, match, [&](std::string_view line) {
                text.append(line);
                text.append("\r\n");
            });
            field.description.emplace(text); // sized once, not grown line by line
            return pos;
        }
        }
        return pos;
    });
}

} // namespace

// Always returns true; problems are only reported through context.
bool parseDataBlock(DataField &field, std::string_view block, const ReportContext &context)
{
    Scratch scratch;
    parseDataBlock(field, block, context, scratch);
    return true;
}

void loadDataDictionary(BlockReader &reader, DataDictionary &dictionary, const ReportContext &context)
{
    // One field and one scratch are reused for every block. parseDataBlock clears the field first,
    // so the field that was moved from starts afresh each time.
    DataField field;
    Scratch scratch;
    while (auto block = reader.readNextDataBlock()) {
        // Blocks holding only blank or comment lines are skipped without a report.
        if (block->empty())
            continue;
        parseDataBlock(field, *block, context, scratch);
        if (field.identifier.empty()) {
            reportError(context, ErrorCode::BadDataFormat, FileKind::DataFile, *block);
            continue;
        }
        dictionary.insert(std::move(field)); // a duplicate is dropped silently
    }
}

bool loadDataDictionaryFile(const std::string &path, DataDictionary &dictionary,
                            const ReportContext &context, std::string *why)
{
    // Returns false only when the file cannot be read, with the reason in why when given. Errors
    // in the content are reported and still give true.
    auto reader = BlockReader::open(path, why);
    if (!reader)
        return false;
    loadDataDictionary(*reader, dictionary, context);
    return true;
}

} // namespace rvf
