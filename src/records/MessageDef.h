#pragma once
// A user-defined message and the entries of its parameter list.

#include "DataField.h"
#include "Limits.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rvf {

namespace MessageFlags {
inline constexpr std::uint32_t Input = 0x01;
inline constexpr std::uint32_t Output = 0x02;
inline constexpr std::uint32_t Binary = 0x04;
inline constexpr std::uint32_t Ascii = 0x08;
inline constexpr std::uint32_t KelvornHeader = 0x10;
inline constexpr std::uint32_t OtherHeader = 0x20;
} // namespace MessageFlags

namespace ItemFlags {
inline constexpr std::uint32_t Optional = 0x01;
inline constexpr std::uint32_t GroupStart = 0x02;
inline constexpr std::uint32_t GroupEnd = 0x04;
inline constexpr std::uint32_t Counter = 0x08;
inline constexpr std::uint32_t Constant = 0x10;
} // namespace ItemFlags

struct MessageItem {
    std::string name;           // data item identifier, or the constant's name
    std::string conversionText; // as written between the parentheses
    std::string constValue;
    std::uint32_t itemFlags = 0;
    std::int32_t repeatCount = 0;
    std::uint8_t leadingZeros = 0;
    std::uint8_t mandatorySign = 0;
    std::int32_t digitsBefore = -1; // -1: not set
    std::int32_t digitsAfter = -1;  // -1: not set
    double multiplier = 1.0;        // 1.0: none
    std::int32_t conversion = -1;   // AsciiConversion or BinaryConversion id; -1: not set
    std::int32_t formatIndex = -1;  // variant of an ASCII conversion; -1: not set
    const DataField *dataField = nullptr; // resolved by the consistency check; not owned

    bool has(std::uint32_t flag) const { return (itemFlags & flag) != 0; }
    bool isConstant() const { return itemFlags == ItemFlags::Constant; }

    friend bool operator==(const MessageItem &, const MessageItem &) = default;
};

class MessageDef {
public:
    std::uint32_t typeFlags = MessageFlags::KelvornHeader | MessageFlags::Ascii | MessageFlags::Output;
    OwnedText description;
    OwnedText ack;
    OwnedText nak;
    OwnedText queryCommand;
    OwnedText setCommand;

    // Copying a MessageDef copies its items; their dataField links are shared
    // references into the dictionary, as before.

    const std::string &title() const { return title_; }
    const std::string &identifier() const { return identifier_; }
    // Refuse a text longer than the field (kTitleMax / kIdentifierMax) and
    // keep the old value.
    bool setTitle(std::string_view text);
    bool setIdentifier(std::string_view text);

    void setDescription(std::string_view text) { setOwned(description, text); }
    void setAck(std::string_view text) { setOwned(ack, text); }
    void setNak(std::string_view text) { setOwned(nak, text); }
    void setQueryCommand(std::string_view text) { setOwned(queryCommand, text); }
    void setSetCommand(std::string_view text) { setOwned(setCommand, text); }

    int itemCount() const { return static_cast<int>(items_.size()); }
    const std::vector<MessageItem> &items() const { return items_; }
    MessageItem &item(int index) { return items_.at(static_cast<std::size_t>(index)); }
    const MessageItem &item(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    // Appends a copy of the item; false (and no change) when the list is full.
    bool addItem(const MessageItem &item);
    bool addItem(MessageItem &&item);
    // Room for `count` items in all (at most the list's limit); a hint only.
    void reserveItems(int count);
    void removeAllItems() { items_.clear(); }

    // Empties the record to an ASCII input message without texts or items.
    void clear();

    bool has(std::uint32_t flag) const { return (typeFlags & flag) != 0; }
    bool isAscii() const { return has(MessageFlags::Ascii); }

    friend bool operator==(const MessageDef &, const MessageDef &) = default;

private:
    static void setOwned(OwnedText &field, std::string_view text);

    std::string title_;
    std::string identifier_;
    std::vector<MessageItem> items_;
};

// Sets conversionText from conversion and formatIndex (the word of the row,
// followed by the format index for ASCII messages). An id that no row of the
// coding's table carries leaves the text as it is.
void composeConversionText(MessageItem &item, bool ascii);

} // namespace rvf
