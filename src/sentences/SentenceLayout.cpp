/*
 * Turns a message definition into a SentenceLayout of plain entries, counter entries and group
 * entries that gather members up to the group's end. Each non-counter item takes the next
 * parameter record in order: from the described list when layoutOf finds it matching, else from
 * describeParameter. A counter is linked both ways to the next group built, by entry index.
 * Element data comes from each item's dataField, which linkItems sets by name from the dictionary.
 */
#include "SentenceLayout.h"

#include "TypeTables.h"

namespace rvf {

namespace {

// Constants keep the item's name as id, others the parameter's identifier. Without a data field
// the name falls back to the id, the type to T_NAT, and hasData is false, which complete()
// reports.
SentenceElement elementOf(const MessageItem &item, const ImageParameter &p)
{
    SentenceElement e;
    const DataField *field = item.dataField;
    e.kind = item.isConstant() ? ElementKind::Constant
             : item.has(ItemFlags::Counter) ? ElementKind::Counter
                                            : ElementKind::Value;
    e.id = e.kind == ElementKind::Constant ? item.name : p.identifier;
    e.hasData = field != nullptr;
    e.name = field && !field->name.empty() ? field->name : e.id;
    e.type = field ? field->type : T_NAT;
    e.conversion = p.conversion;
    e.width = p.width;
    e.radixOrDecimals = p.radixOrDecimals;
    e.hasDigitsBefore = p.hasDigitsBefore != 0;
    e.mandatorySign = p.mandatorySign != 0;
    e.optional = p.optional != 0;
    e.multiplier = p.multiplier;
    e.leadingZeros = item.leadingZeros != 0;
    e.constant = item.constValue;
    return e;
}

SentenceLayout build(const MessageDef &message, const std::vector<ImageParameter> *given)
{
    SentenceLayout layout;
    layout.title = message.title();
    layout.head = "$" + message.title() + ",";
    layout.binary = message.has(MessageFlags::Binary);
    layout.input = message.has(MessageFlags::Input);

    // nextParameter is the position in the given list; pendingRepeat is the last counter's
    // maxIndex, passed to describeParameter; pendingCounter is a counter entry not yet linked to a
    // group.
    std::size_t nextParameter = 0;
    std::uint32_t pendingRepeat = 0;
    int pendingCounter = -1;
    // The descriptor's record of the next parameter, or our own.
    auto parameter = [&](int index) {
        // Given records are matched by order of use, not by item index, so the count of
        // parameter() calls must equal the count of non-counter items that layoutOf checks.
        ImageParameter own = describeParameter(message, index, pendingRepeat);
        if (given && nextParameter < given->size())
            own = (*given)[nextParameter];
        ++nextParameter;
        return own;
    };

    const int count = message.itemCount();
    for (int i = 0; i < count; ++i) {
        const MessageItem &item = message.item(i);
        if (item.has(ItemFlags::Counter)) {
            std::uint32_t unused = 0;
            LayoutEntry entry;
            // A counter takes no record from the given list, which layoutOf's count leaves it out
            // of, and it is never optional.
            entry.element = elementOf(item, describeParameter(message, i, unused));
            entry.element.optional = false;
            pendingRepeat = item.dataField ? static_cast<std::uint32_t>(item.dataField->maxIndex) : 0;
            pendingCounter = static_cast<int>(layout.entries.size());
            layout.entries.push_back(std::move(entry));
            continue;
        }
        if (!item.has(ItemFlags::GroupStart)) {
            LayoutEntry entry;
            entry.element = elementOf(item, parameter(i));
            layout.entries.push_back(std::move(entry));
            continue;
        }
        // A group: its members up to the one that ends it (counters inside a
        // group are not elements of it: the editor never makes them, and the
        // descriptor skips them).
        LayoutEntry group;
        const ImageParameter first = parameter(i);
        group.members.push_back(elementOf(item, first));
        group.repeat = first.groupRepeat;
        int j = i;
        // Stops at the item marked GroupEnd or at the last item, whichever comes first.
        while (!message.item(j).has(ItemFlags::GroupEnd) && j + 1 < count) {
            ++j;
            const MessageItem &member = message.item(j);
            if (member.has(ItemFlags::Counter))
                continue;
            if (member.has(ItemFlags::GroupStart))
                break; // a group opened before this one ended: this one ends here
            group.members.push_back(elementOf(member, parameter(j)));
        }
        // After a break on a new GroupStart, stepping back lets the outer ++i start that group.
        // The j != i check keeps a group whose first item also ends it, or is the last item, from
        // stepping back before i and looping forever.
        if (message.item(j).has(ItemFlags::GroupStart) && j != i)
            --j;
        i = j;
        // E.g. a counter at entry 2 and this group pushed at entry 3 give counter.group = 3 and
        // group.counter = 2. An uncounted group with repeat 0 sends one repetition.
        if (pendingCounter >= 0) {
            group.counter = pendingCounter;
            layout.entries[static_cast<std::size_t>(pendingCounter)].group = static_cast<int>(layout.entries.size());
            pendingCounter = -1;
        } else if (group.repeat == 0) {
            group.repeat = 1;
        }
        layout.entries.push_back(std::move(group));
    }
    return layout;
}

} // namespace

const SentenceElement &SentenceLayout::firstElement(std::size_t entry) const
{
    const LayoutEntry &e = entries.at(entry);
    // Every group gets its first member when built, so front() has an element; a bad index throws
    // from at().
    return e.isGroup() ? e.members.front() : e.element;
}

bool SentenceLayout::complete() const
{
    for (const LayoutEntry &entry : entries) {
        if (entry.isGroup()) {
            for (const SentenceElement &member : entry.members)
                if (!member.hasData)
                    return false;
        } else if (!entry.element.hasData) {
            return false;
        }
    }
    return true;
}

void linkItems(MessageDef &message, const DataDictionary &dictionary)
{
    for (int i = 0; i < message.itemCount(); ++i)
        message.item(i).dataField = dictionary.find(message.item(i).name);
}

SentenceLayout layoutOf(const MessageDef &message)
{
    return build(message, nullptr);
}

SentenceLayout layoutOf(const MessageDef &message, const ImageMessage &described)
{
    // Counts the items that call parameter() in build; on a count or binary-kind mismatch every
    // record is described anew.
    std::size_t parameters = 0;
    for (const MessageItem &item : message.items())
        if (!item.has(ItemFlags::Counter))
            ++parameters;
    const bool matches = described.parameters.size() == parameters &&
                         (described.kind == kBinaryMessageKind) == message.has(MessageFlags::Binary);
    return build(message, matches ? &described.parameters : nullptr);
}

} // namespace rvf
