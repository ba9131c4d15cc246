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

void setCut(std::string &field, const std::string &value, ErrorCode code, const ReportContext &context)
{
    if (value.size() > kItemTextMax) {
        field.assign(value, 0, kItemTextMax);
        reportError(context, code, FileKind::DataFile, value);
    } else {
        field = value;
    }
}

void setType(DataField &field, std::string_view value)
{
    field.type = 0;
    field.isCounter = 0;
    const std::size_t comma = value.find(',');
    if (comma != npos) {
        field.isCounter = value.substr(comma + 1) == "counter" ? 1 : 0;
        value = value.substr(0, comma);
    }
    if (auto id = idOfWord(TypeTable::ParamType, value))
        field.type = *id;
}

} // namespace

bool parseDataBlock(DataField &field, std::string_view block, const ReportContext &context)
{
    field.clear();
    std::string value;
    walkSections(block, matchDataKeyword, [&](int keyword, std::size_t pos) -> std::size_t {
        if (pos == npos)
            return npos;
        switch (keyword) {
        case DS_Data:
            pos = readLineValue(block, pos, value, '^');
            setCut(field.name, value, ErrorCode::ParameterNameTooLong, context);
            return pos;
        case DS_Range:
            pos = readLineValue(block, pos, value, '^');
            field.range = value;
            return pos;
        case DS_Group:
            pos = readLineValue(block, pos, value);
            field.group = value;
            return pos;
        case DS_Type:
            pos = readCompactValue(block, pos, value);
            setType(field, value);
            return pos;
        case DS_Identifier:
            pos = readCompactValue(block, pos, value);
            setCut(field.identifier, value, ErrorCode::MessageIdTooLong, context);
            return pos;
        case DS_Default:
            pos = readCompactValue(block, pos, value);
            field.defaultValue = value;
            return pos;
        case DS_Format:
            pos = readCompactValue(block, pos, value);
            field.format = value;
            return pos;
        case DS_Maxindex:
            pos = readCompactValue(block, pos, value);
            if (auto number = scanInt(value))
                field.maxIndex = number->value;
            return pos;
        case DS_Description: {
            std::string text;
            pos = forEachValueLine(block, pos, matchDataKeyword, [&](std::string_view line) {
                text.append(line);
                text.append("\r\n");
            });
            field.description = std::move(text);
            return pos;
        }
        }
        return pos;
    });
    return true;
}

void loadDataDictionary(BlockReader &reader, DataDictionary &dictionary, const ReportContext &context)
{
    DataField field;
    while (auto block = reader.readNextDataBlock()) {
        if (block->empty())
            continue;
        parseDataBlock(field, *block, context);
        if (field.identifier.empty()) {
            reportError(context, ErrorCode::BadDataFormat, FileKind::DataFile, *block);
            continue;
        }
        dictionary.insert(std::move(field)); // a duplicate is dropped silently
    }
}

bool loadDataDictionaryFile(const std::string &path, DataDictionary &dictionary,
                            const ReportContext &context)
{
    auto reader = BlockReader::open(path);
    if (!reader)
        return false;
    loadDataDictionary(*reader, dictionary, context);
    return true;
}

} // namespace rvf
