// The receiver image: descriptor bytes, pack header, compression, listing,
// and reading images back.

#include "BlockReader.h"
#include "DownloadBlocks.h"
#include "ImageBuilder.h"
#include "ImageInspector.h"
#include "MessageFileReader.h"
#include "Project.h"
#include "TestSupport.h"
#include "TimeLeftEstimate.h"
#include "TypeTables.h"
#include "support/DemoProject.h"
#include "support/ProjectFixture.h"
#include "support/ScriptedLinks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace rvf;

namespace {

// Renders bytes as uppercase hex pairs separated by single spaces, so expected byte strings can be
// written readably. Empty input gives an empty string.
std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        // The separator goes in only before the second and later bytes, so there is no leading or
        // trailing space.
        if (!out.empty())
            out += ' ';
        // High nibble first, then low: the byte 0x3F becomes "3F".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Only the field's address is stored, so the DataField must outlive the item. The item's name is
// copied from the field's identifier.
MessageItem item(const DataField &field, std::uint32_t flags = 0)
{
    MessageItem i;
    i.name = field.identifier;
    i.dataField = &field;
    i.itemFlags = flags;
    return i;
}

// maxIndex defaults to 0. The group tests below give a counter or a group start its own nonzero
// maxIndex.
DataField field(const char *id, std::uint32_t type, std::int32_t maxIndex = 0)
{
    DataField f(id);
    f.type = type;
    f.maxIndex = maxIndex;
    return f;
}

} // namespace

TEST(ImageFormat, BigEndianFieldsAndTheMultiplier)
{
    std::uint8_t buffer[16] = {};
    const double one = 1.0;
    EXPECT_EQ(putBigEndian(buffer, 0, sizeof buffer, &one, 8, 1), 8);
    EXPECT_EQ(hex({reinterpret_cast<char *>(buffer), 8}), "00 00 00 00 3F F0 00 00");
    const std::uint16_t pair[2] = {0x1234, 0xABCD};
    // The arguments are offset, capacity, source, element size and element count. Two 2-byte
    // elements are each written high byte first and the call returns 2 * 2 = 4 bytes.
    EXPECT_EQ(putBigEndian(buffer, 8, sizeof buffer, pair, 2, 2), 4);
    const std::uint32_t word = 0x01020304;
    EXPECT_EQ(putBigEndian(buffer, 12, sizeof buffer, &word, 4, 1), 4);
    EXPECT_EQ(hex({reinterpret_cast<char *>(buffer) + 8, 8}), "12 34 AB CD 01 02 03 04");
    // One byte too many: nothing is written.
    EXPECT_EQ(putBigEndian(buffer, 13, sizeof buffer, &word, 4, 1), -1);
    // The refused write at offset 13 would need bytes 13 to 16 of a 16-byte buffer, so it returns
    // -1. Byte 13 still holds 0x02 from the word written before, which shows that no partial write
    // happened.
    EXPECT_EQ(buffer[13], 0x02);
    // putString writes the characters plus a terminating zero. "AB" at offset 13 takes 3 bytes and
    // ends exactly at 16; "ABC" would need 4 bytes and is refused with -1.
    EXPECT_EQ(putString("AB", buffer, 13, sizeof buffer), 3);
    EXPECT_EQ(putString("ABC", buffer, 13, sizeof buffer), -1);

    // The pack header is five u32 fields in 20 bytes, encoded low byte first, unlike the
    // descriptor's big-endian fields: 0x01020304 becomes 04 03 02 01. decode must give back an
    // equal header.
    const ImagePackHeader header{0x01020304, 5, 6, 7, 8};
    EXPECT_EQ(hex(header.encode()), "04 03 02 01 05 00 00 00 06 00 00 00 07 00 00 00 08 00 00 00");
    EXPECT_EQ(ImagePackHeader::decode(header.encode()), header);
}

TEST(ImageDescriptor, EmptyProject)
{
    const Descriptor d = writeImageDescriptor({});
    // With no messages the descriptor is only a big-endian zero message count, and the listing
    // holds that count as text.
    EXPECT_EQ(hex(d.bytes), "00 00 00 00");
    EXPECT_EQ(d.listing, "0\r\n");
}

TEST(ImageDescriptor, ExactBytesOfOneMessage)
{
    const DataField alt = field("ALT", T_REAL);
    MessageDef m;
    // The title "XX,ABC" yields the sentence head "$XX,ABC," and the short title "ABC" in the
    // bytes below, each zero-terminated.
    m.setTitle("XX,ABC");
    MessageItem a = item(alt, ItemFlags::Optional | ItemFlags::GroupStart | ItemFlags::GroupEnd);
    a.conversion = AC_REAL;
    a.digitsBefore = 3;
    a.digitsAfter = 2;
    a.mandatorySign = 1;
    // The multiplier reaches the descriptor as an 8-byte big-endian double: 0.5 is 3F E0 followed
    // by six zero bytes.
    a.multiplier = 0.5;
    m.addItem(a);
    const Descriptor d = writeImageDescriptor({&m});
    // The width 6 is digitsBefore + digitsAfter + 1 = 3 + 2 + 1. The "DerivedValues" test checks
    // the same rule, including when the sum wraps.
    EXPECT_EQ(hex(d.bytes), "00 00 00 01 "                         // one message
                            "00 00 00 00 00 00 00 00 00 00 00 00 " // ASCII kind, four reserved u16
                            "00 00 00 00 00 00 00 00 00 "          // reserved u32, u8, u32
                            "24 58 58 2C 41 42 43 2C 00 "          // $XX,ABC,
                            "41 42 43 00 "                         // ABC
                            "00 00 00 01 "                         // one parameter
                            "41 4C 54 00 "                         // ALT
                            "00 00 00 01 00 00 00 01 00 00 00 06 00 00 00 02 " // digits, sign, width 6, 2 decimals
                            "FF FF FF FF 00 00 00 01 00 00 00 00 "             // group at the first item
                            "00 00 00 0A 01 00 "                               // AC_REAL, optional, reserved
                            "00 00 00 00 3F E0 00 00 00 00 00 00");            // 0.5, reserved
    // The listing repeats the descriptor's values as CRLF-terminated decimal text. A dashed line
    // opens each message, the multiplier is printed with six decimals, and the conversion appears
    // by name.
    EXPECT_EQ(d.listing, "1\r\n----------------------------------\r\n0\r\n0 0 0 0\r\n0 0 0\r\n$XX,ABC,\r\nABC\r\n1\r\n"
                         "ALT\r\n1 1 6 2 4294967295 1 0\r\n10\r\n1\r\n0\r\n0\r\n0.500000\r\nAC_REAL\r\n");
}

TEST(ImageDescriptor, ReceiverBudgetIsWhatTheDescriptorTakes)
{
    const DataField alt = field("ALT", T_REAL);
    MessageDef m;
    m.setTitle("XX,ABC");
    m.addItem(item(alt, 0));
    m.addItem(item(alt, 0));
    const Descriptor whole = writeImageDescriptor({&m});
    // When the descriptor is not cut short, needed equals the bytes actually written, and
    // descriptorBytesNeeded computes the same total without building the bytes.
    EXPECT_EQ(whole.needed, whole.bytes.size());
    EXPECT_EQ(descriptorBytesNeeded({&m}), whole.bytes.size());
    // Cut short, the descriptor still counts what it would have needed.
    const Descriptor cut = writeImageDescriptor({&m}, 40);
    EXPECT_TRUE(cut.overflow);
    EXPECT_LE(cut.bytes.size(), 40u);
    EXPECT_EQ(cut.needed, whole.bytes.size());

    // The thousands are grouped with commas, and the 65,536-byte limit is always stated, even when
    // the count exceeds it.
    for (const auto &[bytes, text] : std::vector<std::pair<std::size_t, QString>>{
             {0, "Receiver memory: 0 of 65,536 bytes"},
             {999, "Receiver memory: 999 of 65,536 bytes"},
             {1000, "Receiver memory: 1,000 of 65,536 bytes"},
             {12345, "Receiver memory: 12,345 of 65,536 bytes"},
             {1234567, "Receiver memory: 1,234,567 of 65,536 bytes"}})
        EXPECT_EQ(receiverMemoryText(bytes), text);
}

TEST(ImageDescriptor, ImageAndListingStayBesideTheProject)
{
    for (const auto &[project, base] : std::vector<std::pair<QString, QString>>{
             {"/p/demo.prj", "/p/demo"},
             {"/p/demo.v2.prj", "/p/demo.v2"},
             {"/p/v1.2/demo", "/p/v1.2/demo"}, // a dot in a folder's name only
             {"demo", "demo"},
             {"/p/.prj", "/p/"}}) {
        // Only a suffix in the file name is replaced by .img and .cmp; a name without one gets the
        // suffix appended. In "/p/.prj" the whole name counts as the suffix, leaving "/p/" as the
        // base.
        const ImagePaths paths = imagePathsFor(project);
        EXPECT_EQ(paths.image, base + ".img") << project.toStdString();
        EXPECT_EQ(paths.listing, base + ".cmp") << project.toStdString();
    }
}

TEST(ImageDescriptor, DerivedValues)
{
    const DataField azimuth = field("AZ", T_AZIMUTH), real = field("R", T_REAL), time = field("T", T_TIME1),
                    number = field("N", T_NAT), counter = field("CNT", T_NAT, 12), member = field("SV", T_NAT),
                    indexed = field("IX", T_NAT, 4);
    struct Case {
        const char *what;
        bool binary;
        MessageItem item;
        std::uint32_t conversion, width, radix;
    };
    // Copies the item, applies the change and returns the copy, so each case can be built inline.
    auto with = [](MessageItem i, auto change) {
        change(i);
        return i;
    };
    // Each case gives the expected conversion, width and radixOrDecimals. The wrap case:
    // 2147483647 + 2147483647 + 1 is 4294967295 as a u32.
    const std::vector<Case> cases = {
        {"azimuth without conversion, ASCII: the type id", false, item(azimuth), 25, 0, 0},
        {"azimuth without conversion, binary: the default", true, item(azimuth), BC_INT32, 0, 0},
        {"real 3.2", false, with(item(real), [](MessageItem &i) { i.conversion = AC_REAL; i.digitsBefore = 3; i.digitsAfter = 2; }), 10, 6, 2},
        {"real with digit counts as large as a file can give: the width wraps as a u32", false, with(item(real), [](MessageItem &i) { i.conversion = AC_REAL; i.digitsBefore = 2147483647; i.digitsAfter = 2147483647; }), 10, 4294967295u, 2147483647u},
        {"real .2", false, with(item(real), [](MessageItem &i) { i.conversion = AC_REAL; i.digitsAfter = 2; }), 10, 0, 2},
        {"time format 2", false, with(item(time), [](MessageItem &i) { i.conversion = AC_TIME; i.formatIndex = 2; }), 28, 0, 0},
        {"time format 7", false, with(item(time), [](MessageItem &i) { i.conversion = AC_TIME; i.formatIndex = 7; }), 26, 0, 0},
        {"integer in hex", false, with(item(number), [](MessageItem &i) { i.conversion = AC_SINT; i.formatIndex = 1; i.digitsBefore = 4; }), 1, 4, 16},
        {"integer in octal, binary", true, with(item(number), [](MessageItem &i) { i.conversion = BC_INT32; i.formatIndex = 3; }), 2, 0, 8},
    };
    for (const Case &c : cases) {
        MessageDef m;
        m.setTitle("GGA");
        // Binary messages must produce kind 0x400, while ASCII ones produce 0, as checked a few
        // lines below.
        if (c.binary)
            m.typeFlags = MessageFlags::Output | MessageFlags::Binary | MessageFlags::KelvornHeader;
        m.addItem(c.item);
        const auto described = describeMessages({&m});
        ASSERT_EQ(described.size(), 1u);
        const ImageParameter &p = described[0].parameters.at(0);
        EXPECT_EQ(p.conversion, c.conversion) << c.what;
        EXPECT_EQ(p.width, c.width) << c.what;
        EXPECT_EQ(p.radixOrDecimals, c.radix) << c.what;
        const Descriptor d = writeImageDescriptor({&m});
        // An item built by item() leaves conversion at -1, and its listing then names no AC_ or
        // BC_ word, even when a default conversion is derived.
        const bool listsWord = d.listing.find("\r\nAC_") != std::string::npos || d.listing.find("\r\nBC_") != std::string::npos;
        EXPECT_EQ(listsWord, c.item.conversion != -1) << c.what;
        EXPECT_EQ(described[0].kind, c.binary ? 0x400u : 0u);
        EXPECT_EQ(described[0].sentenceHead, "$GGA,");
        EXPECT_EQ(described[0].shortTitle, "GGA");
    }

    // A counter hands its repeat to the next group start only; its own
    // maxIndex wins over the counter's when it has one.
    MessageDef groups;
    groups.setTitle("GRP");
    // Counter items produce no parameter of their own: these seven items yield five parameters.
    groups.addItem(item(counter, ItemFlags::Counter));
    groups.addItem(item(member, ItemFlags::GroupStart));
    groups.addItem(item(member));
    groups.addItem(item(member, ItemFlags::GroupEnd));
    groups.addItem(item(member, ItemFlags::GroupStart | ItemFlags::GroupEnd));
    groups.addItem(item(counter, ItemFlags::Counter));
    groups.addItem(item(indexed, ItemFlags::GroupStart | ItemFlags::GroupEnd));
    const auto described = describeMessages({&groups});
    const auto &p = described[0].parameters;
    ASSERT_EQ(p.size(), 5u);
    // The first group starts at parameter 0, spans three members and takes its repeat of 12 from
    // the counter's maxIndex.
    EXPECT_EQ(std::tuple(p[0].groupReference, p[0].groupLength, p[0].groupRepeat), std::tuple(0u, 3u, 12u));
    // Members inside a group carry zero in all three group values.
    EXPECT_EQ(std::tuple(p[1].groupReference, p[1].groupLength, p[1].groupRepeat), std::tuple(0u, 0u, 0u));
    // This one-member group comes after the first counter was already used by the previous group
    // start, so its repeat is 0.
    EXPECT_EQ(std::tuple(p[3].groupReference, p[3].groupLength, p[3].groupRepeat), std::tuple(3u, 1u, 0u));
    // The second counter would give 12, but this group start's own maxIndex of 4 wins.
    EXPECT_EQ(std::tuple(p[4].groupReference, p[4].groupLength, p[4].groupRepeat), std::tuple(5u, 1u, 4u));
}

namespace {

class ImageTest : public test::ProjectFixture {
protected:

    // Copies the demo project into the fixture's temporary directory under "proj", opens it and
    // returns that folder.
    QString openDemo()
    {
        const QString target = dir.filePath("proj");
        EXPECT_EQ(project.openProject(test::copyDemoProject(target)), OpenResult::Opened);
        return target;
    }

};

} // namespace

TEST_F(ImageTest, DemoImageCarriesTheThreeFiles)
{
    const QString target = openDemo();
    // prepareUpload builds the image beside the project and returns its path. The image length
    // must be a multiple of 4.
    const auto image = prepareUpload(project, prompter);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(*image, target + "/demo.img");
    const std::string bytes = test::readBytes(image->toStdString());
    EXPECT_EQ(bytes.size() % 4, 0u);

    std::string error;
    // inspectImage parses a whole image into its descriptor messages and packed files. On failure
    // it returns nothing and fills error.
    const auto inspected = inspectImage(bytes, error);
    ASSERT_TRUE(inspected.has_value()) << error;
    EXPECT_EQ(inspected->files.messageFile, test::readBytes(test::examplePath("demo/demo.mdf")));
    EXPECT_EQ(inspected->files.dataFile, test::readBytes(test::examplePath("demo/demo.rdf")));
    EXPECT_EQ(inspected->files.titlesFile, test::readBytes(test::examplePath("demo/demo.kel")));
    std::vector<const MessageDef *> messages;
    for (const auto &entry : project.messages())
        messages.push_back(&entry->def);
    // The descriptor must list the project's messages in their current order.
    EXPECT_EQ(inspected->messages, describeMessages(messages));
    // Pinned by committed bytes, not by the functions that made them: the
    // descriptor is what the receiver reads, the listing what people read.
    const std::string descriptor = test::readBytes(test::dataPath("demo_image.descriptor"));
    EXPECT_EQ(inspected->descriptorLength, descriptor.size());
    // The descriptor sits at the very start of the image; the pack header and packed files follow
    // it.
    EXPECT_TRUE(bytes.starts_with(descriptor));
    EXPECT_EQ(test::readBytes((target + "/demo.cmp").toStdString()), test::readBytes(test::dataPath("demo_image.cmp")));
}

// The packed message file is what the download gives back, so it must hold
// the messages the descriptor describes, saved or not.
TEST_F(ImageTest, PackedMessageFileAgreesWithTheDescriptor)
{
    const QString target = openDemo();
    // Reads the messages back out of the packed message file and re-links each item to the
    // dictionary by name, so describeMessages derives the same values. It checks that these match
    // the image's own descriptor.
    auto packedAndDescribed = [&](const QString &image) {
        std::string error;
        const auto inspected = inspectImage(test::readBytes(image.toStdString()), error);
        EXPECT_TRUE(inspected.has_value()) << error;
        if (!inspected)
            return std::vector<MessageDef>();
        BlockReader reader(inspected->files.messageFile);
        std::vector<MessageDef> packed = readMessages(reader, ReportContext{});
        for (MessageDef &m : packed)
            for (int i = 0; i < m.itemCount(); ++i)
                m.item(i).dataField = project.dictionary().find(m.item(i).name);
        std::vector<const MessageDef *> pointers;
        for (const MessageDef &m : packed)
            pointers.push_back(&m);
        EXPECT_EQ(describeMessages(pointers), inspected->messages);
        return packed;
    };

    // Unsaved edits: a deleted message, and form edits to FIX made while the
    // caret went back to the root.
    MessageEntry *fix = project.findMessage("FIX");
    ASSERT_NE(fix, nullptr);
    const int fixItems = fix->def.itemCount();
    // Deleting the second message needs the confirmation answer queued first; 12 messages remain
    // to be packed.
    ASSERT_TRUE(project.selectNode(TreeNode{project.messages()[1].get()}));
    prompter.answer("Delete selected messages?", Button::Yes);
    project.deleteCommand();
    ASSERT_TRUE(project.selectNode(TreeNode{fix}));
    project.editMessageCommand();
    // The form's pending edit duplicates FIX's first item. Moving the selection to the root is
    // what leaves the form, and the upload must include the edit without a save.
    editor.pendingEdits = [](MessageDef &m) { m.addItem(m.item(0)); };
    ASSERT_TRUE(project.selectNode(TreeNode{nullptr}));
    const auto image = prepareUpload(project, prompter);
    ASSERT_TRUE(image.has_value());
    const std::vector<MessageDef> packed = packedAndDescribed(*image);
    ASSERT_EQ(packed.size(), 12u);
    const auto packedFix = std::find_if(packed.begin(), packed.end(), [](const MessageDef &m) { return m.title() == "FIX"; });
    ASSERT_NE(packedFix, packed.end());
    EXPECT_EQ(packedFix->itemCount(), fixItems + 1);

    // Saved, but the file changed on disk since: the messages in memory win.
    ASSERT_TRUE(project.saveProject());
    // Overwriting the message file on disk with a single message must not matter: buildImage still
    // packs the 12 messages held in memory.
    QFile file(target + "/demo.mdf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Command:\r\nONE\r\n");
    file.close();
    const auto rebuilt = buildImage(project, prompter);
    ASSERT_TRUE(rebuilt.has_value());
    EXPECT_EQ(packedAndDescribed(*rebuilt).size(), 12u);
}

// Multipliers that six significant digits cannot carry reach the receiver
// unchanged through a save and a reopen: nobody changed the messages, so the
// receiver's output must not change either.
TEST_F(ImageTest, MultipliersSurviveSaveReopenAndBuild)
{
    const QString target = dir.filePath("proj");
    const QString projectPath = test::copyDemoProject(target);
    // SPD's second speed in miles an hour, typed into the file by hand.
    std::string mdf = test::readBytes((target + "/demo.mdf").toStdString());
    // Replaces the nine characters "SOG*1.852" and keeps the "(" that follows, giving
    // "SOG*1.609344(".
    const std::size_t at = mdf.find("SOG*1.852(");
    ASSERT_NE(at, std::string::npos);
    mdf.replace(at, 9, "SOG*1.609344");
    QFile file(target + "/demo.mdf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(mdf.data(), static_cast<qint64>(mdf.size()));
    file.close();
    ASSERT_EQ(project.openProject(projectPath), OpenResult::Opened);

    // FIX's altitude with a multiplier that "%lg" once wrote as 1 (none),
    // stored from the form.
    MessageEntry *fix = project.findMessage("FIX");
    ASSERT_NE(fix, nullptr);
    ASSERT_TRUE(project.selectNode(TreeNode{fix}));
    project.editMessageCommand();
    // Item 7 of FIX is its altitude. The value differs from 1 only in the seventh significant
    // digit.
    editor.pendingEdits = [](MessageDef &m) { m.item(7).multiplier = 1.0000001; };
    ASSERT_TRUE(project.selectNode(TreeNode{nullptr}));

    auto described = [&]() -> std::vector<ImageMessage> {
        // As Upload builds it: the form's edits first.
        const auto image = prepareUpload(project, prompter);
        EXPECT_TRUE(image.has_value());
        if (!image)
            return {};
        std::string error;
        const auto inspected = inspectImage(test::readBytes(image->toStdString()), error);
        EXPECT_TRUE(inspected.has_value()) << error;
        return inspected ? inspected->messages : std::vector<ImageMessage>();
    };
    // Returns 0.0 when the title or parameter index is not found, which then fails the exact
    // comparison.
    auto multiplierOf = [](const std::vector<ImageMessage> &messages, const char *title, std::size_t parameter) {
        for (const ImageMessage &m : messages)
            if (m.shortTitle == title && parameter < m.parameters.size())
                return m.parameters[parameter].multiplier;
        return 0.0;
    };

    const std::vector<ImageMessage> before = described();
    // The comparisons are exact, so any rounding in the build, the save or the reopen would fail
    // them.
    EXPECT_EQ(multiplierOf(before, "SPD", 2), 1.609344);
    EXPECT_EQ(multiplierOf(before, "FIX", 7), 1.0000001);

    ASSERT_TRUE(project.saveProject());
    const std::string saved = test::readBytes((target + "/demo.mdf").toStdString());
    // The saved text must carry every digit of both multipliers.
    EXPECT_NE(saved.find(",SOG*1.609344(04.1AC_REAL),"), std::string::npos);
    EXPECT_NE(saved.find(",ALT*1.0000001(+05.2AC_REAL),"), std::string::npos);
    ASSERT_EQ(project.openProject(projectPath), OpenResult::Opened);
    const std::vector<ImageMessage> after = described();
    EXPECT_EQ(multiplierOf(after, "SPD", 2), 1.609344);
    EXPECT_EQ(multiplierOf(after, "FIX", 7), 1.0000001);
    // Beyond the two multipliers, the whole descriptor must be unchanged by the save and reopen.
    EXPECT_EQ(after, before);
}

TEST_F(ImageTest, DamagedImagesAreRefused)
{
    openDemo();
    const auto path = buildImage(project, prompter);
    ASSERT_TRUE(path.has_value());
    const std::string good = test::readBytes(path->toStdString());
    std::string error;
    ASSERT_TRUE(inspectImage(good, error).has_value());

    // Cut anywhere: refused, never read past the end.
    for (std::size_t length = 0; length < good.size(); length += (length < 64 ? 1 : 97))
        EXPECT_FALSE(inspectImage(std::string_view(good).substr(0, length), error).has_value()) << length;

    // A changed byte in the packed data, the header or the descriptor.
    std::string damaged = good;
    // A byte 40 from the end lies in the packed data.
    damaged[damaged.size() - 40] ^= 0x55;
    EXPECT_FALSE(inspectImage(damaged, error).has_value());

    std::vector<const MessageDef *> messages;
    for (const auto &entry : project.messages())
        messages.push_back(&entry->def);
    // The pack header directly follows the descriptor, so its offset is the descriptor's size.
    // Each field is encoded low byte first, so flipping the field's first byte changes its lowest
    // bit.
    const std::size_t headerAt = writeImageDescriptor(messages).bytes.size();
    for (std::size_t field = 0; field < 5; ++field) {
        damaged = good;
        damaged[headerAt + 4 * field] ^= 0x01;
        EXPECT_FALSE(inspectImage(damaged, error).has_value()) << "pack header field " << field << ": " << error;
    }
    damaged = good;
    // Byte 0 is the high byte of the big-endian message count, so 0x7F there asks for a huge
    // count.
    damaged[0] = '\x7F'; // a message count far beyond the image
    EXPECT_FALSE(inspectImage(damaged, error).has_value());
    EXPECT_EQ(error, "the descriptor names more messages than the image can hold");
    damaged = good;
    // Byte 3 is the count's low byte, so adding one claims exactly one message more than the image
    // holds.
    damaged[3] = static_cast<char>(damaged[3] + 1); // one message more than there is
    EXPECT_FALSE(inspectImage(damaged, error).has_value());
}

TEST_F(ImageTest, FailuresLeaveNoImage)
{
    const QString target = openDemo();

    // The titles file cannot be read: the user is told which file.
    QFile::rename(target + "/demo.kel", target + "/gone.kel");
    // The prompter expects this exact message naming the missing titles file. No image or listing
    // may be left behind.
    prompter.answer("Unable to read file " + target + "/demo.kel: No such file or directory");
    EXPECT_FALSE(buildImage(project, prompter).has_value());
    EXPECT_FALSE(QFile::exists(target + "/demo.img"));
    EXPECT_FALSE(QFile::exists(target + "/demo.cmp"));
    QFile::rename(target + "/gone.kel", target + "/demo.kel");

    // The listing cannot be written: reported, the image is built all the same.
    QDir().mkpath(target + "/demo.cmp/blocker");
    EXPECT_TRUE(buildImage(project, prompter).has_value());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"File writing error : " + (target + "/demo.cmp").toStdString()});

    // More than the receiver can take: refused with the limit, no image.
    QFile::remove(target + "/demo.img");
    MessageEntry &first = *project.messages().front();
    // Grows the first message by copying its second item until its descriptor alone reaches 70000
    // bytes or it holds 100 items.
    while (writeImageDescriptor({&first.def}).bytes.size() < 70000 && first.def.itemCount() < 100)
        first.def.addItem(first.def.item(1));
    // Twenty new messages, each titled NEW, are overwritten with the enlarged definition so the
    // total far exceeds kDescriptorCapacity.
    for (int copy = 0; copy < 20; ++copy)
        project.addNewMessage();
    for (const auto &entry : project.messages())
        if (entry->def.title() == "NEW")
            entry->def = first.def;
    const std::size_t needed = descriptorBytesNeeded(project.messageDefs());
    EXPECT_GT(needed, kDescriptorCapacity);
    // The refusal states the needed size in the same wording that receiverMemoryText produces.
    prompter.answer("The messages do not fit into the receiver (" + receiverMemoryText(needed) +
                    "). Remove some messages or parameters and upload again.");
    EXPECT_FALSE(buildImage(project, prompter).has_value());
    EXPECT_FALSE(QFile::exists(target + "/demo.img"));
}

TEST_F(ImageTest, UploadStopsWhenParametersLackData)
{
    openDemo();
    project.addNewMessage();
    MessageItem unknown;
    unknown.name = "NOPE";
    // The added item has only a name and no data field, which is what makes prepareUpload refuse
    // and point to the warning window.
    const_cast<MessageDef &>(project.messages().back()->def).addItem(unknown);
    prompter.answer("Some parameters have no data ID, see \"Warning window\" for detatils.");
    EXPECT_FALSE(prepareUpload(project, prompter).has_value());
    EXPECT_FALSE(QFile::exists(dir.filePath("proj/demo.img")));

    editor.saveAnswer = false; // the editor keeps its edits: nothing happens at all
    EXPECT_FALSE(prepareUpload(project, prompter).has_value());
}

// --- what the window shows while a transfer runs -------------------------------------

TEST(DownloadBlocks, BlocksInAllFromThePackedSize)
{
    // The first block holds 236 bytes and each later one 256: 236 fits in 1 block, 237 needs 2,
    // 492 = 236 + 256 fits in 2 and 493 needs 3. Even zero bytes need one block.
    const std::pair<std::uint32_t, int> cases[] = {{0, 1}, {200, 1}, {236, 1}, {237, 2}, {492, 2}, {493, 3},
                                                   {ImageClient::kMaxPackedSize, 1000}};
    for (const auto &[packed, blocks] : cases)
        EXPECT_EQ(DownloadBlocks::blocksFor(packed), blocks) << packed;
}

TEST(TimeLeftEstimate, SaysNothingUntilBlocksWereTimedThenRoundsAsPeopleDo)
{
    TimeLeftEstimate estimate;
    // One block a second from the first report on, 100 blocks in all.
    estimate.record(1, 100, 5000); // the connection took 5 s: not counted
    for (int done = 2; done <= 4; ++done) {
        estimate.record(done, 100, 5000 + (done - 1) * 1000);
        EXPECT_EQ(estimate.text(), "") << done;
    }
    // Four blocks in four seconds gives one block a second, and 95 blocks remain, so 95 s. That
    // rounds to "about 2 min".
    estimate.record(5, 100, 9000);
    EXPECT_EQ(estimate.secondsLeft(), 95);
    EXPECT_EQ(estimate.text(), "about 2 min left");
    // With all 100 blocks done, nothing is left to estimate, so the text is empty.
    estimate.record(100, 100, 104000);
    EXPECT_EQ(estimate.text(), "") << "nothing left, nothing said";

    // A new transfer starts over.
    estimate.reset();
    // After reset, a single report times no blocks, so there is no estimate yet.
    estimate.record(1, 10, 0);
    EXPECT_EQ(estimate.secondsLeft(), std::nullopt);

    // Under a minute, seconds round to the nearest 5 with at least 5: 7 gives 5, 38 gives 40, and
    // 58 rounds to 60, giving 1 min. Minutes and hours round half up: 90 s is 1.5 min, giving 2;
    // 3570 s is 59.5 min, giving 1 h; 9000 s is 2.5 h, giving 3.
    const std::pair<int, const char *> words[] = {
        {1, "about 5 s left"},    {7, "about 5 s left"},     {38, "about 40 s left"},  {57, "about 55 s left"},
        {58, "about 1 min left"}, {89, "about 1 min left"},  {90, "about 2 min left"}, {3569, "about 59 min left"},
        {3570, "about 1 h left"}, {9000, "about 3 h left"},
    };
    for (const auto &[seconds, text] : words)
        EXPECT_EQ(TimeLeftEstimate::describe(seconds), text) << seconds;
}
