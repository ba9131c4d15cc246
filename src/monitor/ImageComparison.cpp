/*
 * Describes each message the way a receiver acts on it, either from the project's message
 * definitions or from a receiver's packed message and data files, and compares the two sides.
 * compareImages pairs the messages by sentence head and then by short title. compareMessage checks
 * the message's own options and lines up its elements by identifier along the longest common
 * sequence, so each element is reported as differing, or as present on one side only.
 * comparisonLine renders one result as a single line of text, with the receiver's value first.
 */
#include "ImageComparison.h"

#include "BlockReader.h"
#include "DataFileReader.h"
#include "MessageFileReader.h"
#include "MultiplierText.h"
#include "SentenceLayout.h"

#include <algorithm>
#include <cstring>

namespace rvf {

namespace {

std::string quoted(const std::string &text) { return "\"" + text + "\""; }

// A text that is absent reads "none", so an absent text and an empty one stay apart.
std::string textValue(const OwnedText &text) { return text ? quoted(*text) : std::string("none"); }

std::string yesNo(bool on) { return on ? "yes" : "no"; }

// A group as the receiver gets it: its length, repeat and reference (the item
// before its start; -1 at the first item).
std::string groupText(const ImageParameter &p)
{
    // All three group fields at zero means the element is in no group.
    if (p.groupLength == 0 && p.groupRepeat == 0 && p.groupReference == 0)
        return "none";
    return "length " + std::to_string(p.groupLength) + ", repeat " + std::to_string(p.groupRepeat) +
           ", reference " + std::to_string(static_cast<std::int32_t>(p.groupReference));
}

// A conversion of 2 or less has its radixOrDecimals option labelled "radix"; any other conversion
// has it labelled "decimals".
bool wholeNumber(std::uint32_t conversion) { return conversion <= 2; }

void compareText(std::vector<OptionDifference> &out, const char *option, const OwnedText &receiver,
                 const OwnedText &project)
{
    // Both presence and value are compared, so a text on one side only counts as a difference.
    if (receiver != project)
        out.push_back({option, textValue(receiver), textValue(project)});
}

std::vector<OptionDifference> messageDifferences(const ComparedMessage &r, const ComparedMessage &p)
{
    // Each differing option adds one entry, with the receiver's value first and the project's
    // value second.
    std::vector<OptionDifference> out;
    if (r.record.sentenceHead != p.record.sentenceHead)
        out.push_back({"head", quoted(r.record.sentenceHead), quoted(p.record.sentenceHead)});
    if (r.record.kind != p.record.kind) {
        const auto coding = [](std::uint32_t kind) { return kind == kBinaryMessageKind ? "binary" : "ASCII"; };
        out.push_back({"coding", coding(r.record.kind), coding(p.record.kind)});
    }
    if (r.input != p.input) {
        const auto direction = [](bool input) { return input ? "input" : "output"; };
        out.push_back({"direction", direction(r.input), direction(p.input)});
    }
    compareText(out, "query command", r.queryCommand, p.queryCommand);
    compareText(out, "set command", r.setCommand, p.setCommand);
    compareText(out, "ack", r.ack, p.ack);
    compareText(out, "nak", r.nak, p.nak);
    return out;
}

std::vector<OptionDifference> elementDifferences(const ImageParameter &r, const std::optional<std::string> &rConstant,
                                                 const ImageParameter &p, const std::optional<std::string> &pConstant)
{
    std::vector<OptionDifference> out;
    const auto number = [](std::uint32_t value) { return std::to_string(value); };
    // Each differing option adds one entry; identical elements give an empty list.
    if (r.conversion != p.conversion)
        out.push_back({"conversion", number(r.conversion), number(p.conversion)});
    // A different width is reported alone; only when the widths match is a difference in
    // hasDigitsBefore reported, under the same "width" label.
    if (r.width != p.width)
        out.push_back({"width", number(r.width), number(p.width)});
    else if (r.hasDigitsBefore != p.hasDigitsBefore)
        out.push_back({"width", r.hasDigitsBefore ? "digits before given" : "no digits before",
                       p.hasDigitsBefore ? "digits before given" : "no digits before"});
    // The label is "radix" only when both sides use a whole-number conversion.
    if (r.radixOrDecimals != p.radixOrDecimals)
        out.push_back({wholeNumber(r.conversion) && wholeNumber(p.conversion) ? "radix" : "decimals",
                       number(r.radixOrDecimals), number(p.radixOrDecimals)});
    if (r.mandatorySign != p.mandatorySign)
        out.push_back({"sign", yesNo(r.mandatorySign != 0), yesNo(p.mandatorySign != 0)});
    if (r.optional != p.optional)
        out.push_back({"optional", yesNo(r.optional != 0), yesNo(p.optional != 0)});
    // Compared as the receiver gets them: the bytes of the double.
    if (std::memcmp(&r.multiplier, &p.multiplier, sizeof(double)) != 0)
        out.push_back({"multiplier", formatMultiplier(r.multiplier), formatMultiplier(p.multiplier)});
    // The three group fields count as one option, shown together so that the user sees the whole
    // group on each side.
    if (r.groupReference != p.groupReference || r.groupLength != p.groupLength || r.groupRepeat != p.groupRepeat)
        out.push_back({"group", groupText(r), groupText(p)});
    if (r.reservedFlag != p.reservedFlag)
        out.push_back({"reserved", number(r.reservedFlag), number(p.reservedFlag)});
    // This covers a constant on one side only as well as two different values.
    if (rConstant != pConstant) {
        const auto constant = [](const std::optional<std::string> &c) { return c ? quoted(*c) : std::string("none"); };
        out.push_back({"constant", constant(rConstant), constant(pConstant)});
    }
    return out;
}

// Pairs of element positions (receiver, project) along the longest common
// sequence of identifiers; -1 for an element without a counterpart. In order.
std::vector<std::pair<int, int>> alignElements(const std::vector<ImageParameter> &r, const std::vector<ImageParameter> &p)
{
    // Classic longest-common-subsequence table over identifiers; the header bounds each side to
    // about 100 elements, so the table stays small.
    const std::size_t n = r.size(), m = p.size();
    // Lengths of the common sequences of the suffixes; at most 100 x 100.
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    // Filled from the end: common[i][j] is the common length of r[i..] and p[j..]; the last row
    // and column stay 0.
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[i][j] = r[i].identifier == p[j].identifier ? common[i + 1][j + 1] + 1
                                                              : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<std::pair<int, int>> pairs;
    std::size_t i = 0, j = 0;
    // Walk: equal identifiers pair up. Otherwise a project element is skipped when that keeps at
    // least as long a common run, else a receiver element is. For r = A B C and p = A C this gives
    // (0,0), (1,-1), (2,1).
    while (i < n || j < m) {
        if (i < n && j < m && r[i].identifier == p[j].identifier) {
            pairs.emplace_back(static_cast<int>(i++), static_cast<int>(j++));
        } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
            pairs.emplace_back(-1, static_cast<int>(j++));
        } else {
            pairs.emplace_back(static_cast<int>(i++), -1);
        }
    }
    return pairs;
}

MessageComparison compareMessage(const ComparedMessage &r, const ComparedMessage &p)
{
    MessageComparison result;
    // The title is the project's stored title.
    result.title = p.title;
    result.differences = messageDifferences(r, p);
    for (const auto &[ri, pi] : alignElements(r.record.parameters, p.record.parameters)) {
        ElementComparison element;
        // The -1 for a missing side turns into 0, and real positions become 1-based.
        element.receiverElement = ri + 1;
        element.projectElement = pi + 1;
        if (ri < 0) {
            element.state = ElementComparison::State::OnlyInProject;
            element.identifier = p.record.parameters[static_cast<std::size_t>(pi)].identifier;
        } else if (pi < 0) {
            element.state = ElementComparison::State::OnlyOnReceiver;
            element.identifier = r.record.parameters[static_cast<std::size_t>(ri)].identifier;
        } else {
            const auto rs = static_cast<std::size_t>(ri), ps = static_cast<std::size_t>(pi);
            // constants is indexed by the same positions as the record's parameters; at() throws
            // if a side holds fewer constants than parameters.
            element.differences = elementDifferences(r.record.parameters[rs], r.constants.at(rs),
                                                     p.record.parameters[ps], p.constants.at(ps));
            // Elements that match in every option are left out, so elements lists only those that
            // differ or are on one side.
            if (element.differences.empty())
                continue;
            element.identifier = p.record.parameters[ps].identifier;
        }
        result.elements.push_back(std::move(element));
    }
    result.state = result.differences.empty() && result.elements.empty() ? MessageComparison::State::Same
                                                                         : MessageComparison::State::Differs;
    return result;
}

} // namespace

ComparedMessage comparedMessageOf(const MessageDef &message)
{
    ComparedMessage compared;
    compared.title = message.title();
    compared.record = describeMessage(message);
    // Output unless it says input: a message with neither flag is sent.
    compared.input = message.has(MessageFlags::Input);
    compared.queryCommand = message.queryCommand;
    compared.setCommand = message.setCommand;
    compared.ack = message.ack;
    compared.nak = message.nak;
    // Counters are not elements, so they get no constant entry; this keeps constants in step with
    // the elements.
    for (const MessageItem &item : message.items()) {
        if (item.has(ItemFlags::Counter))
            continue;
        compared.constants.push_back(item.isConstant() ? std::optional<std::string>(item.constValue) : std::nullopt);
    }
    return compared;
}

std::vector<ComparedMessage> comparedMessagesOf(const std::vector<const MessageDef *> &messages)
{
    std::vector<ComparedMessage> compared;
    compared.reserve(messages.size());
    // Null entries are skipped, so the result can be shorter than the input.
    for (const MessageDef *message : messages)
        if (message)
            compared.push_back(comparedMessageOf(*message));
    return compared;
}

std::vector<ComparedMessage> comparedMessagesOf(const PackedFiles &files)
{
    // The receiver's own files: what their readers would report is of no use
    // here; whatever they hold is compared as it reads.
    WarningLog log;
    // The file names only label warnings in log, and log is never read afterwards.
    const ReportContext context{&log, "receiver.mdf", "receiver.rdf"};
    BlockReader messageReader(files.messageFile);
    std::vector<MessageDef> messages = readMessages(messageReader, context);
    BlockReader dataReader(files.dataFile);
    DataDictionary dictionary;
    loadDataDictionary(dataReader, dictionary, context);
    std::vector<ComparedMessage> compared;
    compared.reserve(messages.size());
    for (MessageDef &message : messages) {
        // Each message is linked to the data dictionary before it is described, as
        // comparedMessageOf expects.
        linkItems(message, dictionary);
        compared.push_back(comparedMessageOf(message));
    }
    return compared;
}

bool ImageComparison::same() const
{
    // A comparison with no messages counts as the same.
    return std::all_of(messages.begin(), messages.end(),
                       [](const MessageComparison &m) { return m.state == MessageComparison::State::Same; });
}

ImageComparison compareImages(const std::vector<ComparedMessage> &receiver, const std::vector<ComparedMessage> &project)
{
    // The receiver's message paired with each of the project's, by head
    // first, then by short title among those left.
    std::vector<int> partner(project.size(), -1);
    std::vector<bool> taken(receiver.size(), false);
    // Greedy matching: each still-unpaired project message takes the first untaken receiver
    // message with an equal key. With duplicate keys, the earlier messages win.
    const auto pairBy = [&](auto key) {
        for (std::size_t p = 0; p < project.size(); ++p) {
            if (partner[p] >= 0)
                continue;
            for (std::size_t r = 0; r < receiver.size(); ++r) {
                if (!taken[r] && key(receiver[r]) == key(project[p])) {
                    partner[p] = static_cast<int>(r);
                    taken[r] = true;
                    break;
                }
            }
        }
    };
    pairBy([](const ComparedMessage &m) -> const std::string & { return m.record.sentenceHead; });
    // The second pass only reaches messages left over by the head pass. A receiver message with a
    // changed head but the same short title is paired here and reported as one differing message.
    pairBy([](const ComparedMessage &m) -> const std::string & { return m.record.shortTitle; });

    ImageComparison comparison;
    // The result lists the project's messages in order, then the receiver's unpaired ones in its
    // order.
    for (std::size_t p = 0; p < project.size(); ++p) {
        if (partner[p] < 0) {
            MessageComparison only;
            only.state = MessageComparison::State::OnlyInProject;
            only.title = project[p].title;
            comparison.messages.push_back(std::move(only));
        } else {
            comparison.messages.push_back(compareMessage(receiver[static_cast<std::size_t>(partner[p])], project[p]));
        }
    }
    for (std::size_t r = 0; r < receiver.size(); ++r) {
        if (taken[r])
            continue;
        MessageComparison only;
        only.state = MessageComparison::State::OnlyOnReceiver;
        only.title = receiver[r].title;
        comparison.messages.push_back(std::move(only));
    }
    return comparison;
}

std::string stateText(MessageComparison::State state)
{
    switch (state) {
    case MessageComparison::State::Same: return "same";
    case MessageComparison::State::Differs: return "differs";
    case MessageComparison::State::OnlyOnReceiver: return "only on the receiver";
    case MessageComparison::State::OnlyInProject: return "only in the project";
    }
    // Reached only for a value outside the enum.
    return {};
}

std::string stateText(ElementComparison::State state)
{
    switch (state) {
    case ElementComparison::State::Differs: return "differs";
    case ElementComparison::State::OnlyOnReceiver: return "only on the receiver";
    case ElementComparison::State::OnlyInProject: return "only in the project";
    }
    return {};
}

std::string comparisonLine(const MessageComparison &message)
{
    std::string line = message.title + ": " + stateText(message.state);
    // Messages that are the same, or on one side only, get no detail.
    if (message.state != MessageComparison::State::Differs)
        return line;
    const auto changes = [](const std::vector<OptionDifference> &differences) {
        std::string text;
        for (const OptionDifference &d : differences)
            text += (text.empty() ? "" : ", ") + d.option + " " + d.receiver + " -> " + d.project;
        return text;
    };
    std::vector<std::string> parts;
    if (!message.differences.empty())
        parts.push_back(changes(message.differences));
    for (const ElementComparison &element : message.elements) {
        // The project's position is used when there is one; an element only on the receiver shows
        // its receiver position, as in "element 4 X only on the receiver".
        const int position = element.projectElement > 0 ? element.projectElement : element.receiverElement;
        std::string part = "element " + std::to_string(position) + " " + element.identifier;
        if (element.state == ElementComparison::State::Differs)
            part += ": " + changes(element.differences);
        else
            part += " " + stateText(element.state);
        parts.push_back(std::move(part));
    }
    line += ": ";
    for (std::size_t i = 0; i < parts.size(); ++i)
        line += (i ? "; " : "") + parts[i];
    return line;
}

} // namespace rvf
