/*
 * Setters and helpers of message records. Titles and identifiers over their limits are refused and
 * the old value kept, the item list stops at kMaxItems, and empty optional texts become absent.
 * composeConversionText rebuilds an item's conversion text from the conversion table of the
 * message's coding.
 */
#include "MessageDef.h"

#include "TypeTables.h"

#include <algorithm>

namespace rvf {

bool MessageDef::setTitle(std::string_view text)
{
    if (text.size() > kTitleMax)
        return false;
    title_.assign(text);
    return true;
}

bool MessageDef::setIdentifier(std::string_view text)
{
    if (text.size() > kIdentifierMax)
        return false;
    identifier_.assign(text);
    return true;
}

bool MessageDef::addItem(const MessageItem &item)
{
    if (itemCount() >= kMaxItems)
        return false;
    items_.push_back(item);
    return true;
}

bool MessageDef::addItem(MessageItem &&item)
{
    if (itemCount() >= kMaxItems)
        return false;
    items_.push_back(std::move(item));
    return true;
}

void MessageDef::reserveItems(int count)
{
    // Clamped, so reserveItems(250) reserves 100 and a negative count reserves nothing.
    items_.reserve(static_cast<std::size_t>(std::clamp(count, 0, kMaxItems)));
}

void MessageDef::clear()
{
    items_.clear();
    title_.clear();
    identifier_.clear();
    description.reset();
    ack.reset();
    nak.reset();
    queryCommand.reset();
    setCommand.reset();
    // These differ from the default flags (KelvornHeader, Ascii, Output): a cleared record is an
    // ASCII input message.
    typeFlags = MessageFlags::Ascii | MessageFlags::Input;
}

void MessageDef::setOwned(OwnedText &field, std::string_view text)
{
    if (text.empty())
        field.reset();
    else
        field.emplace(text);
}

void composeConversionText(MessageItem &item, bool ascii)
{
    const TypeRow *row = findRow(ascii ? TypeTable::AsciiConversion : TypeTable::BinaryConversion,
                                 item.conversion);
    if (!row)
        return;
    item.conversionText.assign(row->word);
    // Only ASCII conversions carry the format index; a formatIndex of 2 appends "2" to the row's
    // word.
    if (ascii && item.formatIndex != -1)
        item.conversionText += std::to_string(item.formatIndex);
}

} // namespace rvf
