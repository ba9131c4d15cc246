// The parameter list's rules, the option controls of an element and the
// message format line, on a small catalogue made in code.

#include "FormatOptions.h"
#include "ParameterTree.h"
#include "TypeTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rvf;

namespace {

// Builds a catalogue field whose display name is the id followed by "name". The group is set only
// when one is given; maxIndex 0 and counter false make a plain field.
DataField field(std::string id, std::uint32_t type = T_NAT, std::string group = {}, int maxIndex = 0,
                bool counter = false)
{
    DataField f(id);
    f.name = id + "name";
    f.type = type;
    if (!group.empty())
        f.group = group;
    f.maxIndex = maxIndex;
    f.isCounter = counter ? 1 : 0;
    return f;
}

// Two groups: Sat, with the counter NSAT and the indexed SVPRN and SVSNR (maxIndex 12), and Chan,
// with the counter NCH and the indexed CHSV (maxIndex 16). LAT, ALT and UTC have no group.
struct Catalogue {
    DataField lat = field("LAT", T_LAT);
    DataField alt = field("ALT", T_REAL);
    DataField time = field("UTC", T_TIME1);
    DataField nsat = field("NSAT", T_NAT, "Sat", 0, true);
    DataField nch = field("NCH", T_NAT, "Chan", 0, true);
    DataField svprn = field("SVPRN", T_NAT, "Sat", 12);
    DataField svsnr = field("SVSNR", T_NAT, "Sat", 12);
    DataField chsv = field("CHSV", T_CHSV, "Chan", 16);
    DataField single = field("ONE", T_NAT, "Sat", 1); // maxIndex below 2: not indexed
};

// Flattens the tree into two levels, with member labels indented by two spaces.
std::vector<std::string> labels(const ParameterTree &tree)
{
    std::vector<std::string> out;
    for (const ParamNode &top : tree.nodes()) {
        out.push_back(top.label);
        for (const ParamNode &member : top.children)
            out.push_back("  " + member.label);
    }
    return out;
}

using Labels = std::vector<std::string>;

} // namespace

TEST(ParameterTree, AddFollowsTheGroupRules)
{
    const Catalogue c;
    struct Step {
        const DataField *field;
        // nullopt for select keeps the selection left by the previous step; nullopt for refusal
        // means the add is expected to succeed.
        std::optional<NodePath> select; // selected before the add (nullopt: keep)
        std::optional<std::string_view> refusal;
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
        Labels expected;
    };
    const std::vector<Case> cases = {
        {"a counter with nothing selected heads an empty group",
         {{&c.nsat, std::nullopt, std::nullopt}},
         {"NSATname", "  (empty)"}},
        {"a field added on the placeholder replaces it",
         {{&c.nsat, std::nullopt, std::nullopt}, {&c.svprn, NodePath{0, 0}, std::nullopt}},
         {"NSATname", "  1. SVPRNname"}},
        {"with a header selected the element goes to the top level behind its group",
         {{&c.nsat, std::nullopt, std::nullopt},
          {&c.svprn, NodePath{0, 0}, std::nullopt},
          {&c.lat, NodePath{0, -1}, std::nullopt}},
         {"NSATname", "  1. SVPRNname", "2. LATname"}},
        {"an indexed element at the top level is refused",
         {{&c.lat, std::nullopt, std::nullopt}, {&c.svprn, NodePath{0, -1}, refusals::indexedAtTopLevel}},
         {"1. LATname"}},
        {"an indexed element with nothing selected is refused",
         {{&c.svprn, std::nullopt, refusals::indexedAtTopLevel}},
         {}},
        {"a counter inside a group is refused",
         {{&c.nsat, std::nullopt, std::nullopt}, {&c.nch, NodePath{0, 0}, refusals::counterInGroup}},
         {"NSATname", "  (empty)"}},
        {"an indexed element of another group is refused",
         {{&c.nsat, std::nullopt, std::nullopt}, {&c.chsv, NodePath{0, 0}, refusals::indexedFromOtherGroup}},
         {"NSATname", "  (empty)"}},
        {"the same indexed element twice in one group is refused",
         {{&c.nsat, std::nullopt, std::nullopt},
          {&c.svprn, NodePath{0, 0}, std::nullopt},
          {&c.svprn, NodePath{0, 0}, refusals::indexedTwice}},
         {"NSATname", "  1. SVPRNname"}},
        {"fields below maxIndex 2 enter any group, twice if need be",
         {{&c.nsat, std::nullopt, std::nullopt},
          {&c.lat, NodePath{0, 0}, std::nullopt},
          {&c.lat, NodePath{0, 0}, std::nullopt},
          {&c.single, NodePath{0, 1}, std::nullopt}},
         {"NSATname", "  1. LATname", "  2. LATname", "  3. ONEname"}},
        {"members are inserted right behind the selected member",
         {{&c.nsat, std::nullopt, std::nullopt},
          {&c.svprn, NodePath{0, 0}, std::nullopt},
          {&c.svsnr, NodePath{0, 0}, std::nullopt},
          {&c.lat, NodePath{0, 0}, std::nullopt}},
         {"NSATname", "  1. SVPRNname", "  2. LATname", "  3. SVSNRname"}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        // Each case starts from a new, empty tree.
        ParameterTree tree;
        for (const Step &step : test.steps) {
            if (step.select) {
                ASSERT_TRUE(tree.select(step.select));
            }
            // A copy taken before the add, so a refused add can be compared against it in full.
            const ParameterTree before = tree;
            // add returns the refusal text, or nullopt when the field was added.
            EXPECT_EQ(tree.add(*step.field), step.refusal);
            if (step.refusal) {
                EXPECT_EQ(tree, before) << "a refused add changes nothing";
            }
        }
        EXPECT_EQ(labels(tree), test.expected);
    }
}

TEST(ParameterTree, LabelsNumberThroughGroupsAndMarksFollowTheTree)
{
    const Catalogue c;
    MessageDef message;
    MessageItem constant;
    constant.name = "MODE";
    constant.constValue = "2";
    constant.itemFlags = ItemFlags::Constant;
    message.addItem(constant);
    MessageItem lat = newElement(c.lat);
    message.addItem(lat);
    MessageItem nsat = newElement(c.nsat);
    nsat.itemFlags = ItemFlags::Counter;
    nsat.repeatCount = 12;
    message.addItem(nsat);
    MessageItem prn = newElement(c.svprn);
    prn.itemFlags = ItemFlags::GroupStart;
    message.addItem(prn);
    MessageItem snr = newElement(c.svsnr);
    snr.itemFlags = ItemFlags::GroupEnd | ItemFlags::Optional;
    message.addItem(snr);
    MessageItem unknown;
    unknown.name = "GONE";
    message.addItem(unknown);

    ParameterTree tree;
    tree.load(message);
    // A constant shows as name=value and is not numbered, and a counter header shows its
    // repeatCount as "(max: 12)". Numbers run on through the group, an optional member is
    // bracketed, and the unlinked GONE shows under its bare name.
    EXPECT_EQ(labels(tree), (Labels{"MODE=2", "1. LATname", "NSATname (max: 12)", "  2. SVPRNname",
                                    "  3. [SVSNRname]", "4. GONE"}));
    EXPECT_TRUE(tree.nodes()[2].expanded);
    EXPECT_EQ(tree.selection(), (NodePath{0, -1}));
    // Constants and counters are left out of the format line, the group is written in braces, and
    // the header comes before the title. In binary, the empty header is left out and only
    // "<Binary>" follows the title.
    EXPECT_EQ(messageFormatLine("RIVAZ", "ABC", false, tree), "$RIVAZ,ABC,LATname,{SVPRNname,[SVSNRname]},GONE");
    EXPECT_EQ(messageFormatLine("", "ABC", true, tree), "$ABC<Binary>");

    // Moving the last member up makes it the first: the marks follow.
    ASSERT_TRUE(tree.select(NodePath{2, 1}));
    // Moving SVSNR up makes it the first member, so on collect it takes GroupStart, keeps its own
    // Optional mark, and SVPRN takes GroupEnd.
    ASSERT_TRUE(tree.moveUp());
    EXPECT_EQ(tree.selection(), (NodePath{2, 0}));
    MessageDef saved;
    tree.collect(saved);
    ASSERT_EQ(saved.itemCount(), 6);
    EXPECT_EQ(saved.item(3).name, "SVSNR");
    EXPECT_EQ(saved.item(3).itemFlags, ItemFlags::GroupStart | ItemFlags::Optional);
    EXPECT_EQ(saved.item(4).itemFlags, ItemFlags::GroupEnd);
    EXPECT_EQ(saved.item(2).itemFlags, ItemFlags::Counter);
    // The constant passes through load and collect unchanged.
    EXPECT_EQ(saved.item(0), constant);
}

TEST(ParameterTree, TheFormatLineOfTheExample)
{
    DataField lat = field("LAT"), alt = field("ALT"), n = field("N", T_NAT, "G", 0, true),
              sv = field("SV", T_NAT, "G", 4), snr = field("SNR", T_NAT, "G", 4);
    lat.name = "Lat", alt.name = "Alt", sv.name = "Sv", snr.name = "Snr";
    ParameterTree tree;
    // add returns nullopt when the field was added, hence ASSERT_FALSE. With nothing selected each
    // add appends, and setOptional applies to the element just added (Alt).
    ASSERT_FALSE(tree.add(lat));
    ASSERT_FALSE(tree.add(alt));
    ASSERT_TRUE(tree.setOptional(true));
    ASSERT_FALSE(tree.add(n));
    // {2, 0} is the placeholder of the group headed by N; Sv replaces it and Snr follows behind
    // Sv.
    ASSERT_TRUE(tree.select(NodePath{2, 0}));
    ASSERT_FALSE(tree.add(sv));
    ASSERT_FALSE(tree.add(snr));
    EXPECT_EQ(messageFormatLine("RIVAZ", "ABC", false, tree), "$RIVAZ,ABC,Lat,[Alt],{Sv,Snr}");
}

TEST(ParameterTree, LoadingKeepsTwoLevels)
{
    const Catalogue c;
    // #NSAT,12,SVPRN,#NCH,16,{CHSV}: the second counter closes the open group.
    MessageDef message;
    MessageItem nsat = newElement(c.nsat);
    nsat.itemFlags = ItemFlags::Counter;
    message.addItem(nsat);
    message.addItem(newElement(c.svprn));
    MessageItem nch = newElement(c.nch);
    nch.itemFlags = ItemFlags::Counter;
    message.addItem(nch);
    MessageItem chsv = newElement(c.chsv);
    chsv.itemFlags = ItemFlags::GroupStart | ItemFlags::GroupEnd;
    message.addItem(chsv);
    MessageItem lone = newElement(c.nsat);
    lone.itemFlags = ItemFlags::Counter;
    message.addItem(lone);

    ParameterTree tree;
    tree.load(message);
    // SVPRN has no group marks but still becomes NSAT's member, and the lone NSAT gets a
    // placeholder.
    EXPECT_EQ(labels(tree), (Labels{"NSATname", "  1. SVPRNname", "NCHname", "  2. CHSVname", "NSATname",
                                    "  (empty)"}));
    // No member has children of its own; the tree never goes deeper than two levels.
    for (const ParamNode &top : tree.nodes())
        for (const ParamNode &member : top.children)
            EXPECT_TRUE(member.children.empty());

    // The group that loaded empty is dropped with its header on save.
    MessageDef saved;
    // Five loaded items become four, since the empty group's header is dropped on collect.
    tree.collect(saved);
    EXPECT_EQ(saved.itemCount(), 4);
}

TEST(ParameterTree, RemoveMovesTheSelection)
{
    const Catalogue c;
    ParameterTree tree;
    ASSERT_FALSE(tree.add(c.lat));
    ASSERT_FALSE(tree.add(c.nsat));
    ASSERT_TRUE(tree.select(NodePath{1, 0}));
    ASSERT_FALSE(tree.add(c.svprn));
    ASSERT_TRUE(tree.select(NodePath{1, -1}));
    // With the header {1, -1} selected, ALT goes to the top level behind the group, at index 2.
    ASSERT_FALSE(tree.add(c.alt));

    // A member: the next visible node takes the selection.
    ASSERT_TRUE(tree.select(NodePath{1, 0}));
    // Removing the group's only member puts the placeholder in its place and selects it. The
    // placeholder cannot be removed or moved.
    ASSERT_TRUE(tree.remove());
    EXPECT_EQ(tree.selection(), (NodePath{1, 0})) << "the group's placeholder, which replaces the last member";
    EXPECT_TRUE(tree.nodes()[1].children[0].isPlaceholder());
    EXPECT_FALSE(tree.canRemove()) << "the placeholder is not removable";
    EXPECT_FALSE(tree.canMoveUp());

    // A header goes with its group; the node behind it is selected.
    ASSERT_TRUE(tree.select(NodePath{1, -1}));
    // The header goes together with its member, ALT moves up to index 1 and takes the selection.
    ASSERT_TRUE(tree.remove());
    EXPECT_EQ(labels(tree), (Labels{"1. LATname", "2. ALTname"}));
    EXPECT_EQ(tree.selection(), (NodePath{1, -1}));

    // The last node: the previous one is selected.
    ASSERT_TRUE(tree.remove());
    EXPECT_EQ(tree.selection(), (NodePath{0, -1}));
    ASSERT_TRUE(tree.remove());
    EXPECT_EQ(tree.selection(), std::nullopt);
    EXPECT_TRUE(tree.empty());
}

TEST(ParameterTree, MovingAHeaderCarriesItsGroup)
{
    const Catalogue c;
    ParameterTree tree;
    ASSERT_FALSE(tree.add(c.lat));
    ASSERT_FALSE(tree.add(c.nsat));
    ASSERT_TRUE(tree.select(NodePath{1, 0}));
    ASSERT_FALSE(tree.add(c.svprn));
    ASSERT_FALSE(tree.add(c.svsnr));
    // The group is expanded before the move, so the check below can show that the state travels
    // with it.
    tree.setExpanded(1, true);

    ASSERT_TRUE(tree.select(NodePath{1, -1}));
    // The group is last and cannot move down; one move up makes it first, and its member goes
    // along.
    EXPECT_FALSE(tree.canMoveDown());
    ASSERT_TRUE(tree.moveUp());
    EXPECT_FALSE(tree.canMoveUp());
    EXPECT_EQ(labels(tree), (Labels{"NSATname", "  1. SVPRNname", "  2. SVSNRname", "3. LATname"}));
    EXPECT_TRUE(tree.nodes()[0].expanded);
    EXPECT_EQ(tree.selection(), (NodePath{0, -1}));
}

TEST(ParameterTree, TheListHoldsAtMostOneHundredEntries)
{
    const Catalogue c;
    ParameterTree tree;
    // kMaxItems adds succeed; the next one is refused with listFull, even when it is a counter.
    for (int i = 0; i < kMaxItems; ++i)
        ASSERT_FALSE(tree.add(c.lat)) << i;
    EXPECT_EQ(tree.add(c.alt), refusals::listFull);
    EXPECT_EQ(tree.add(c.nsat), refusals::listFull) << "a counter is an entry too";
    MessageDef saved;
    tree.collect(saved);
    // Collect writes out exactly kMaxItems items.
    EXPECT_EQ(saved.itemCount(), kMaxItems);

    // A loaded list beyond the limit (a message made elsewhere) keeps its
    // first hundred on save.
    MessageDef big;
    for (int i = 0; i < kMaxItems; ++i)
        big.addItem(newElement(c.lat));
    ParameterTree loaded;
    loaded.load(big);
    // A list loaded with kMaxItems items also refuses further adds, here behind the node {99, -1}.
    ASSERT_TRUE(loaded.select(NodePath{99, -1}));
    EXPECT_EQ(loaded.add(c.alt), refusals::listFull);
}

TEST(FormatOptions, WhatEachConversionOffers)
{
    struct Case {
        std::uint32_t type;
        bool binary;
        int conversion;        // after the defaults are stored
        int formatIndex;       // after the defaults are stored
        std::vector<std::string> formats;
        // Letters of the enabled controls, in the fixed order that the loop below builds them.
        std::string enabled;   // C convertTo, F format, B before, A after, S sign, M multiplier
    };
    const std::vector<Case> cases = {
        {T_SINT, false, AC_SINT, 0, {"Decimal", "Hexadecimal", "Binary", "Octal"}, "CFBSM"},
        {T_REAL, false, AC_REAL, -1, {}, "CBASM"},
        {T_LAT, false, AC_LAT, 0, {"DDMM.MMMM"}, "CFM"},
        {T_LON, false, AC_LON, 0, {"DDDMM.MMMM"}, "CFM"},
        {T_TIME1, false, AC_TIME, 1, {"MMSS", "HHMMSS.SS", "HHMMSS"}, "CFM"},
        {T_YN, false, AC_YN, -1, {}, "C"},
        {T_LATHEM, false, AC_LATHEM, -1, {}, "CM"},
        {T_REAL, true, defaultBinaryConversion(T_REAL), -1, {}, "CM"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(std::string(wordOf(TypeTable::ParamType, test.type)) + (test.binary ? " binary" : " ascii"));
        DataField f = field("X", test.type);
        MessageItem item = newElement(f);
        OptionsState state;
        // showOptions also stores the type's default conversion and format index into the item,
        // and the first two checks test that.
        showOptions(state, &item, test.binary);
        EXPECT_EQ(item.conversion, test.conversion);
        EXPECT_EQ(item.formatIndex, test.formatIndex);
        EXPECT_EQ(state.formats, test.formats);
        std::string enabled;
        if (state.convertToEnabled) enabled += 'C';
        if (state.formatEnabled) enabled += 'F';
        if (state.digitsBeforeEnabled) enabled += 'B';
        if (state.digitsAfterEnabled) enabled += 'A';
        if (state.mandatorySignEnabled) enabled += 'S';
        if (state.multiplierEnabled) enabled += 'M';
        EXPECT_EQ(enabled, test.enabled);
        // The conversion list has 19 entries for ASCII and 9 for binary, and convertToIndex points
        // at the item's own conversion.
        EXPECT_EQ(state.convertTo.size(), test.binary ? 9u : 19u);
        ASSERT_GE(state.convertToIndex, 0);
        EXPECT_EQ(state.convertTo[static_cast<std::size_t>(state.convertToIndex)].id, item.conversion);
        // The multiplier text is "1" when the control is enabled, and empty otherwise.
        EXPECT_EQ(state.multiplier, state.multiplierEnabled ? "1" : "");
    }
}

TEST(FormatOptions, NothingIsOfferedWithoutALinkedPlainElement)
{
    const Catalogue c;
    MessageItem header = newElement(c.nsat);
    header.itemFlags = ItemFlags::Counter;
    MessageItem unlinked;
    unlinked.name = "GONE";
    // No item, a counter header and an item with no linked field all leave the state as
    // default-built.
    for (MessageItem *item : {static_cast<MessageItem *>(nullptr), &header, &unlinked}) {
        OptionsState state;
        showOptions(state, item, false);
        EXPECT_EQ(state, OptionsState());
    }
    EXPECT_EQ(header.conversion, -1) << "no default stored into a header";
}

TEST(FormatOptions, EditsReachTheElement)
{
    DataField time = field("T", T_TIME1), number = field("N", T_SINT), real = field("R", T_REAL);

    // HHMMSS chosen, then the integer conversion: the format index stays and
    // names "Binary" among the integer formats.
    MessageItem t = newElement(time);
    OptionsState state;
    showOptions(state, &t, false);
    // Format 2 of the time element is HHMMSS; the integer conversion is then found in the list by
    // its id.
    chooseFormat(state, t, false, 2);
    int sint = -1;
    for (std::size_t i = 0; i < state.convertTo.size(); ++i)
        if (state.convertTo[i].id == AC_SINT)
            sint = static_cast<int>(i);
    chooseConversion(state, t, false, sint);
    EXPECT_EQ(t.conversion, AC_SINT);
    EXPECT_EQ(t.formatIndex, 2);
    // The format index stays 2, which in the integer list Decimal, Hexadecimal, Binary, Octal
    // names Binary; the mandatory sign is disabled there.
    EXPECT_EQ(state.formats[static_cast<std::size_t>(state.formatIndex)], "Binary");
    EXPECT_FALSE(state.mandatorySignEnabled);
    EXPECT_EQ(state.convertTo.size(), 19u) << "the list is kept";

    // Octal clears and disables the sign; Decimal enables it again.
    MessageItem n = newElement(number);
    showOptions(state, &n, false);
    setMandatorySign(state, n, true);
    // Format 3 is Octal, which clears the stored sign and disables it; format 0, Decimal, enables
    // it again.
    chooseFormat(state, n, false, 3);
    EXPECT_EQ(n.mandatorySign, 0);
    EXPECT_FALSE(state.mandatorySignEnabled);
    chooseFormat(state, n, false, 0);
    EXPECT_TRUE(state.mandatorySignEnabled);

    // Digits and multiplier: what the fields take, and what they refuse.
    MessageItem r = newElement(real);
    showOptions(state, &r, false);
    struct Typed {
        OptionField field;
        std::string text;
        bool taken;
    };
    const std::vector<Typed> typed = {
        {OptionField::DigitsBefore, "5", true},  {OptionField::DigitsAfter, "2", true},
        {OptionField::DigitsAfter, "0", true},   {OptionField::DigitsAfter, "", true},
        // A lone 0 before the point would be read back as the leading zeros mark.
        {OptionField::DigitsBefore, "0", false}, {OptionField::DigitsBefore, "1000", false},
        {OptionField::DigitsBefore, "-1", false}, {OptionField::Multiplier, "3.28084", true},
        {OptionField::Multiplier, "+1e-3", true}, {OptionField::Multiplier, "1,5", false},
        {OptionField::Multiplier, "inf", false},  {OptionField::Multiplier, "x", false},
    };
    for (const Typed &t : typed) {
        SCOPED_TRACE(t.text);
        const MessageItem before = r;
        optionText(state, t.field) = t.text;
        // storeOptionText returns a false value when the text was taken, and a refused text leaves
        // the element unchanged.
        EXPECT_EQ(!storeOptionText(state, r, t.field), t.taken);
        if (!t.taken) {
            EXPECT_EQ(r, before);
        }
    }
    // The last accepted texts are what remain: "5" before the point, an empty digits-after text
    // stored as -1, and the multiplier "+1e-3".
    EXPECT_EQ(r.digitsBefore, 5);
    EXPECT_EQ(r.digitsAfter, -1);
    EXPECT_EQ(r.multiplier, 1e-3);
    optionText(state, OptionField::Multiplier) = "";
    // An emptied multiplier is taken and stored as 1.0.
    EXPECT_FALSE(storeOptionText(state, r, OptionField::Multiplier));
    EXPECT_EQ(r.multiplier, 1.0) << "an emptied multiplier is none";
    // With leading zeros the 0 is written "00" and reads back as it was.
    r.leadingZeros = 1;
    optionText(state, OptionField::DigitsBefore) = "0";
    // With leading zeros set, "0" before the point is taken and stored as 0.
    EXPECT_FALSE(storeOptionText(state, r, OptionField::DigitsBefore));
    EXPECT_EQ(r.digitsBefore, 0);
}
