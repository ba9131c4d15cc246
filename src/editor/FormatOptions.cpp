/*
 * Shows a MessageItem's output options as an OptionsState and writes the user's edits back into
 * the item. showOptions first resets every control, then fills them for the item's coding and
 * conversion. On the first showing it also stores default conversion and format choices in the
 * item. chooseConversion runs showOptions again with the Convert-to list kept. Typed digit and
 * multiplier texts stay in the state until storeOptionText parses them into the item, or refuses
 * them and leaves the item untouched. messageFormatLine builds the one-line summary of a whole
 * message from its ParameterTree.
 */
#include "FormatOptions.h"

#include "MultiplierText.h"
#include "ParameterTree.h"
#include "TypeTables.h"

#include <charconv>
#include <cmath>

namespace rvf {
namespace {

// The format variants of the ASCII conversions that have them, and the one
// an element takes when none is chosen yet.
struct FormatVariants {
    std::vector<std::string> texts;
    // Position in texts that is stored in the item's formatIndex while it is still -1.
    int defaultIndex = 0;
};

// Only these four ASCII conversions have variants; any other conversion gets nullopt, so its
// Format control stays empty and disabled. For example, AC_TIME offers three variants and defaults
// to the second, "HHMMSS.SS".
std::optional<FormatVariants> variantsOf(int conversion)
{
    switch (conversion) {
    case AC_SINT:
        return FormatVariants{{"Decimal", "Hexadecimal", "Binary", "Octal"}, 0};
    case AC_LAT:
        return FormatVariants{{"DDMM.MMMM"}, 0};
    case AC_LON:
        return FormatVariants{{"DDDMM.MMMM"}, 0};
    case AC_TIME:
        return FormatVariants{{"MMSS", "HHMMSS.SS", "HHMMSS"}, 1};
    default:
        return std::nullopt;
    }
}

// Conversions whose multiplier field is disabled and emptied. This is consulted only on the ASCII
// path, and only after the AC_SINT and AC_REAL cases.
bool withoutMultiplier(int conversion)
{
    switch (conversion) {
    case AC_ONOFF: case AC_YN: case AC_PORT: case AC_SITE: case AC_STR: case AC_CHAR:
    case AC_C_ALNUM: case AC_C_PRINT: case AC_CHSV: case AC_SV_W: case AC_VAL_INT_ALH5:
    case AC_CH_BITSET:
        return true;
    default:
        return false;
    }
}

// -1 is the unset mark and shows as an empty field; for example, 3 shows as "3".
std::string digitsText(std::int32_t value)
{
    return value == -1 ? std::string() : std::to_string(value);
}

// Rows are listed in table order with their description and id. For ASCII an id need not equal its
// position, which is why showOptions searches for it.
void fillConversions(OptionsState &state, TypeTable table)
{
    state.convertTo.clear();
    for (const TypeRow &row : rows(table))
        state.convertTo.push_back({std::string(row.description), static_cast<int>(row.id)});
}

} // namespace

void clearOptions(OptionsState &state)
{
    // A default-constructed state has empty lists, -1 indices and every control disabled.
    state = OptionsState();
}

void showOptions(OptionsState &state, MessageItem *item, bool binary, bool keep)
{
    // Every control is reset first, so nothing of the element shown before remains when the new
    // one offers fewer options.
    state.formats.clear();
    state.formatIndex = -1;
    if (!keep) {
        state.convertTo.clear();
        state.convertToIndex = -1;
        state.convertToEnabled = false;
    }
    state.digitsBefore.clear();
    state.digitsAfter.clear();
    state.multiplier.clear();
    state.mandatorySign = false;
    state.formatEnabled = state.digitsBeforeEnabled = state.digitsAfterEnabled = false;
    state.mandatorySignEnabled = state.multiplierEnabled = false;

    // With no item, no data field, or a counter, every control stays empty and disabled.
    if (!item || !item->dataField || item->dataField->isCounter)
        return;
    const DataField &field = *item->dataField;

    // The multiplier is offered for every other field in both codings. The ASCII branch below
    // withdraws it again for the conversions in withoutMultiplier.
    state.multiplierEnabled = true;
    state.multiplier = formatMultiplier(item->multiplier);

    if (binary) {
        // When a binary conversion is chosen again, the kept list and the index set by
        // chooseConversion stand, and binary has no format variants to show.
        if (keep)
            return;
        fillConversions(state, TypeTable::BinaryConversion);
        if (item->conversion == -1)
            item->conversion = defaultBinaryConversion(field.type);
        // Binary ids are the positions of their rows.
        const int position = item->conversion;
        // An id outside the list shows no entry (-1); the item's conversion is still kept.
        state.convertToIndex =
            position >= 0 && position < static_cast<int>(state.convertTo.size()) ? position : -1;
        state.convertToEnabled = true;
        return;
    }

    if (item->conversion == -1)
        item->conversion = defaultAsciiConversion(field.type);
    if (!keep) {
        fillConversions(state, TypeTable::AsciiConversion);
        // If no row carries the item's id, the first row is shown selected, while item->conversion
        // keeps its own value.
        state.convertToIndex = 0;
        for (std::size_t i = 0; i < state.convertTo.size(); ++i)
            if (state.convertTo[i].id == item->conversion) {
                state.convertToIndex = static_cast<int>(i);
                break;
            }
        state.convertToEnabled = true;
    }

    const int conversion = item->conversion;
    if (auto variants = variantsOf(conversion)) {
        state.formats = std::move(variants->texts);
        // The variant default is stored only on the first showing, so a choice the user made
        // earlier survives later showings.
        if (item->formatIndex == -1)
            item->formatIndex = variants->defaultIndex;
        state.formatIndex =
            item->formatIndex < static_cast<int>(state.formats.size()) ? item->formatIndex : -1;
        state.formatEnabled = true;
    }
    // A signed integer offers the mandatory sign only in Decimal, variant 0; any other variant
    // clears a stored sign. It offers digits before the point but not after.
    if (conversion == AC_SINT) {
        if (item->formatIndex == 0) {
            state.mandatorySignEnabled = true;
            state.mandatorySign = item->mandatorySign != 0;
        } else {
            item->mandatorySign = 0;
        }
        state.digitsBeforeEnabled = true;
        state.digitsBefore = digitsText(item->digitsBefore);
    } else if (conversion == AC_REAL) {
        state.mandatorySignEnabled = true;
        state.mandatorySign = item->mandatorySign != 0;
        state.digitsBeforeEnabled = state.digitsAfterEnabled = true;
        state.digitsBefore = digitsText(item->digitsBefore);
        state.digitsAfter = digitsText(item->digitsAfter);
    } else if (withoutMultiplier(conversion)) {
        state.multiplierEnabled = false;
        state.multiplier.clear();
    }
}

void chooseConversion(OptionsState &state, MessageItem &item, bool binary, int entry)
{
    // An entry outside the list changes nothing.
    if (entry < 0 || entry >= static_cast<int>(state.convertTo.size()))
        return;
    item.conversion = state.convertTo[static_cast<std::size_t>(entry)].id;
    state.convertToIndex = entry;
    // keepConversions=true leaves the list and its index as set above. The format, digit, sign and
    // multiplier controls are recomputed for the new conversion.
    showOptions(state, &item, binary, true);
}

void chooseFormat(OptionsState &state, MessageItem &item, bool binary, int position)
{
    if (!item.dataField || position < 0 || position >= static_cast<int>(state.formats.size()))
        return;
    item.formatIndex = position;
    state.formatIndex = position;
    // Leaving Decimal for a signed integer clears the sign in both the item and the form and
    // disables it; coming back to Decimal enables the control again with the sign off.
    if (!binary && item.conversion == AC_SINT) {
        if (position != 0) {
            item.mandatorySign = 0;
            state.mandatorySign = false;
            state.mandatorySignEnabled = false;
        } else {
            state.mandatorySignEnabled = true;
        }
    }
}

void setMandatorySign(OptionsState &state, MessageItem &item, bool on)
{
    item.mandatorySign = on ? 1 : 0;
    state.mandatorySign = on;
}

// Returns a reference so that typed text can be written straight into the state. Multiplier, and
// any value outside the enum, falls through to the multiplier text.
std::string &optionText(OptionsState &state, OptionField field)
{
    switch (field) {
    case OptionField::DigitsBefore:
        return state.digitsBefore;
    case OptionField::DigitsAfter:
        return state.digitsAfter;
    case OptionField::Multiplier:
        break;
    }
    return state.multiplier;
}

std::optional<std::string_view> storeOptionText(OptionsState &state, MessageItem &item, OptionField field)
{
    const std::string &text = optionText(state, field);
    const char *first = text.data();
    const char *last = text.data() + text.size();
    if (field == OptionField::Multiplier) {
        // An emptied field means no multiplier.
        if (text.empty()) {
            item.multiplier = 1.0;
            return std::nullopt;
        }
        // from_chars takes no plus sign; people type one.
        if (first != last && *first == '+' && first + 1 != last && first[1] != '-')
            ++first;
        double value = 0;
        const auto result = std::from_chars(first, last, value);
        // Refused when from_chars fails or stops early, as "0,5" does at the comma, or when the
        // value is infinite or NaN, as "inf" parses to.
        if (result.ec != std::errc() || result.ptr != last || !std::isfinite(value))
            return kMultiplierRefusal;
        item.multiplier = value;
        return std::nullopt;
    }
    std::int32_t &target = field == OptionField::DigitsBefore ? item.digitsBefore : item.digitsAfter;
    // An emptied digit field stores -1, meaning unset.
    if (text.empty()) {
        target = -1;
        return std::nullopt;
    }
    int value = 0;
    const auto result = std::from_chars(first, last, value);
    // The digit texts keep any '+', so "+3" is refused. "-1", "1000", "12a" and values that
    // overflow int (result_out_of_range) also fail here.
    if (result.ec != std::errc() || result.ptr != last || value < 0 || value > kMaxDigits)
        return kDigitsRefusal;
    // For example, "0" typed before the point is accepted only when the item has leading zeros.
    if (value == 0 && field == OptionField::DigitsBefore && !item.leadingZeros)
        return kDigitsBeforeRefusal;
    target = value;
    return std::nullopt;
}

std::string messageFormatLine(std::string_view headerText, std::string_view title, bool binary,
                              const ParameterTree &tree)
{
    // Example: header "HD", title "POS", then Lat and optional Alt gives "$HD,POS,Lat,[Alt]". A
    // binary message appends "<Binary>" straight after the title, with no comma, as in
    // "$HD,POS<Binary>".
    std::string line = "$";
    if (!headerText.empty())
        line.append(headerText).append(",");
    line.append(title);
    if (binary)
        return line.append("<Binary>");
    tree.forEachItem([&](const MessageItem &item) {
        // Counters and constants have no place in the line.
        if (item.has(ItemFlags::Counter) || item.has(ItemFlags::Constant))
            return;
        line += ',';
        // The group brace goes outside the optional bracket: an item that opens a group and is
        // optional writes "{[Sv]".
        if (item.has(ItemFlags::GroupStart))
            line += '{';
        const bool optional = item.has(ItemFlags::Optional);
        if (optional)
            line += '[';
        // A data field's name is preferred; an item without one shows its own name.
        line += item.dataField ? item.dataField->name : item.name;
        if (optional)
            line += ']';
        if (item.has(ItemFlags::GroupEnd))
            line += '}';
    });
    return line;
}

} // namespace rvf
