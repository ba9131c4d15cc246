#pragma once
// The output format options of the selected element: which controls the form
// offers, what they show, the defaults an element takes the first time it is
// shown, and how the user's edits reach its MessageItem. Also the one-line
// summary of the whole message, the message format line.

#include "MessageDef.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rvf {

class ParameterTree;

struct ConversionEntry {
    std::string text; // the row's description
    int id = -1;
    friend bool operator==(const ConversionEntry &, const ConversionEntry &) = default;
};

struct OptionsState {
    std::vector<ConversionEntry> convertTo;
    int convertToIndex = -1; // the chosen entry, -1 for none
    std::vector<std::string> formats;
    int formatIndex = -1;
    std::string digitsBefore; // "" when unset or not shown
    std::string digitsAfter;
    std::string multiplier;   // "" while disabled
    bool mandatorySign = false;

    bool convertToEnabled = false;
    bool formatEnabled = false;
    bool digitsBeforeEnabled = false;
    bool digitsAfterEnabled = false;
    bool mandatorySignEnabled = false;
    bool multiplierEnabled = false;

    friend bool operator==(const OptionsState &, const OptionsState &) = default;
};

// Fills `state` for `item` (none: nothing selected, the placeholder, or a
// node whose options are not offered) and stores the defaults of an element
// shown for the first time. With `keepConversions` the Convert-to list stays
// as it is (after the user chose another conversion).
void showOptions(OptionsState &state, MessageItem *item, bool binary, bool keepConversions = false);
// Empties and disables every option control.
void clearOptions(OptionsState &state);

// Edits; each assumes the control was enabled.
void chooseConversion(OptionsState &state, MessageItem &item, bool binary, int entry);
void chooseFormat(OptionsState &state, MessageItem &item, bool binary, int position);
void setMandatorySign(OptionsState &state, MessageItem &item, bool on);

// The digit and multiplier fields store what was typed when they lose the
// focus. A text the field cannot take is refused with this explanation and
// nothing is stored.
enum class OptionField { DigitsBefore, DigitsAfter, Multiplier };
std::optional<std::string_view> storeOptionText(OptionsState &state, MessageItem &item, OptionField field);
std::string &optionText(OptionsState &state, OptionField field);

inline constexpr int kMaxDigits = 999;
inline constexpr std::string_view kDigitsRefusal = "Please enter a whole number from 0 to 999, or leave the field empty.";
// No digits before the point is written as a lone "0", which the message file
// reads back as the leading zeros mark: only an element with leading zeros
// (written "00") can keep it.
inline constexpr std::string_view kDigitsBeforeRefusal =
    "Please enter a whole number from 1 to 999, or leave the field empty.";
inline constexpr std::string_view kMultiplierRefusal =
    "Please enter a number such as 2, 0.5 or 1e-3 (with a point, not a comma).";

// "$", the header text and a comma, the title, then "<Binary>" or the
// elements: $RIVAZ,ABC,Lat,[Alt],{Sv,Snr}
std::string messageFormatLine(std::string_view headerText, std::string_view title, bool binary,
                              const ParameterTree &tree);

} // namespace rvf
