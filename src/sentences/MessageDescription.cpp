/*
 * Turns message definitions into the descriptor records the image builder encodes. describeMessage
 * walks the items in order and emits one record per non-counter item, while a counter's maxIndex
 * travels through pendingRepeat to the next group start. describeParameter resolves one item's
 * conversion, width, radix or decimals and group extent.
 */
#include "MessageDescription.h"

#include "TypeTables.h"

namespace rvf {

std::string_view shortTitleOf(std::string_view title)
{
    const std::size_t comma = title.rfind(',');
    return comma == std::string_view::npos ? title : title.substr(comma + 1);
}

ImageParameter describeParameter(const MessageDef &message, int index, std::uint32_t &pendingRepeat)
{
    const MessageItem &item = message.item(index);
    const DataField *field = item.dataField;
    ImageParameter p;
    p.identifier = field ? field->identifier : item.name;
    const std::uint32_t fieldType = field ? field->type : 0;

    std::int64_t conversion = item.conversion;
    // -1 means no conversion was chosen: a binary message takes the type's default binary
    // conversion, an ASCII one the field type itself (0 without a data field).
    if (conversion == -1)
        conversion = message.has(MessageFlags::Binary) ? defaultBinaryConversion(fieldType) : fieldType;
    std::uint32_t width = item.digitsBefore == -1 ? 0 : static_cast<std::uint32_t>(item.digitsBefore);
    std::uint32_t radix = 0;
    switch (conversion) {
    case 0: case 1: case 2: {
        // Conversions 0–2: formatIndex 0..3 picks radix 10, 16, 2 or 8; any other index leaves the
        // radix 0.
        static constexpr std::uint32_t radixes[] = {10, 16, 2, 8};
        if (item.formatIndex >= 0 && item.formatIndex <= 3)
            radix = radixes[item.formatIndex];
        break;
    }
    case 9: case 10: case 11:
        // Conversions 9–11 carry decimals in the radix field; a nonzero width then counts both
        // digit runs and the point, e.g. 3 and 2 give 6.
        if (item.digitsAfter != -1) {
            radix = static_cast<std::uint32_t>(item.digitsAfter);
            // The digits come from the file and may be as large as an int
            // holds; the u32 field takes the sum modulo 2^32, as it would on
            // the receiver's side, without an int overflow on ours.
            if (width != 0)
                width = static_cast<std::uint32_t>(std::int64_t{item.digitsBefore} + item.digitsAfter + 1);
        }
        break;
    case 26: case 27: case 28: case 29:
        // Codes 26–29 form one family; a valid formatIndex replaces the stored code with 26 plus
        // that index.
        if (item.formatIndex >= 0 && item.formatIndex <= 3)
            conversion = 26 + item.formatIndex;
        break;
    default:
        break;
    }
    p.hasDigitsBefore = item.digitsBefore > 0 ? 1 : 0;
    p.mandatorySign = item.mandatorySign ? 1 : 0;
    p.width = width;
    p.radixOrDecimals = radix;
    if (item.has(ItemFlags::GroupStart)) {
        std::uint32_t open = 0;
        // Counts from the start item up to the first GroupEnd item, counters included; e.g. a
        // start at item 4 and an end at item 6 give groupLength 3.
        for (int j = index; j < message.itemCount() && !message.item(j).has(ItemFlags::GroupEnd); ++j)
            ++open;
        p.groupLength = 1 + open;
        // A group field's own maxIndex wins over the counter's; clearing pendingRepeat keeps one
        // counter from reaching a later group.
        p.groupRepeat = (field && field->maxIndex != 0) ? static_cast<std::uint32_t>(field->maxIndex) : pendingRepeat;
        pendingRepeat = 0;
        p.groupReference = static_cast<std::uint32_t>(index - 1); // 0xFFFFFFFF for the first item
    }
    p.conversion = static_cast<std::uint32_t>(conversion);
    p.optional = item.has(ItemFlags::Optional) ? 1 : 0;
    p.reservedFlag = (item.itemFlags & 0x20) ? 1 : 0;
    p.multiplier = item.multiplier;
    return p;
}

ImageMessage describeMessage(const MessageDef &message)
{
    ImageMessage m;
    m.kind = message.has(MessageFlags::Binary) ? kBinaryMessageKind : 0;
    m.sentenceHead = "$" + message.title() + ",";
    m.shortTitle = shortTitleOf(message.title());
    std::uint32_t pendingRepeat = 0;
    for (int i = 0; i < message.itemCount(); ++i) {
        const MessageItem &item = message.item(i);
        if (item.has(ItemFlags::Counter)) {
            pendingRepeat = item.dataField ? static_cast<std::uint32_t>(item.dataField->maxIndex) : 0;
            continue;
        }
        m.parameters.push_back(describeParameter(message, i, pendingRepeat));
    }
    return m;
}

std::vector<ImageMessage> describeMessages(const std::vector<const MessageDef *> &messages)
{
    std::vector<ImageMessage> described;
    described.reserve(messages.size());
    for (const MessageDef *message : messages)
        if (message)
            described.push_back(describeMessage(*message));
    return described;
}

} // namespace rvf
