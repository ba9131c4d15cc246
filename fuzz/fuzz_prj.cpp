// Any bytes as a project file: both entries are set ("MDF File" and
// "DATA File", key "Filename"), the result is read back.
//
// What must hold:
//  - each entry reads back as written, and the first survives the second write;
//  - every other byte is kept. Each write may change the text of one line
//    only (the entry's line) or insert text at one place (a new entry line,
//    with the line end the file lacked, or a new section): with P the bytes
//    the input and output share at the front and S those they share at the
//    end, input = P + X + S and output = P + Y + S where X lies within one
//    line (holds no LF) and Y is no longer than X plus the longest text a
//    write adds ("\r\n[section]\r\nFilename=value\r\n");
//  - a file that already holds both entries with these values is not changed.
//
// The values are taken from the input (the first line, cut to safe bytes) so
// that they also meet the old values; a value never starts or ends with a
// blank or quote, never holds CR or LF: the program writes paths like that.

#include "PrivateProfile.h"

#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace rvf;

namespace {

[[noreturn]] void fail(const char *what, const QByteArray &in, const QByteArray &out)
{
    std::fprintf(stderr, "fuzz_prj: %s\n--- in ---\n%s\n--- out ---\n%s\n", what, in.toPercentEncoding().constData(),
                 out.toPercentEncoding().constData());
    std::abort();
}

QByteArray safeValue(const QByteArray &raw, const char *fallback)
{
    QByteArray value;
    for (char c : raw)
        if (c != '\r' && c != '\n' && c != '\0')
            value += c;
    const auto strip = [](char c) { return c == '"' || c == '\'' || c == ';' || c == '[' || QChar::isSpace(c); };
    while (!value.isEmpty() && strip(value.front()))
        value.remove(0, 1);
    while (!value.isEmpty() && strip(value.back()))
        value.chop(1);
    return value.isEmpty() ? QByteArray(fallback) : value;
}

void checkKept(const QByteArray &in, const QByteArray &out, const QByteArray &section, const QByteArray &entry)
{
    const qsizetype shorter = std::min(in.size(), out.size());
    qsizetype p = 0;
    while (p < shorter && in[p] == out[p])
        ++p;
    qsizetype s = 0;
    while (s < shorter - p && in[in.size() - 1 - s] == out[out.size() - 1 - s])
        ++s;
    const QByteArray x = in.mid(p, in.size() - s - p);
    const QByteArray y = out.mid(p, out.size() - s - p);
    if (x.contains('\n'))
        fail("bytes beyond the entry's line were changed", in, out);
    const qsizetype most = QByteArray("\r\n[" + section + "]\r\n" + entry + "\r\n").size();
    if (y.size() > x.size() + most)
        fail("more was added than one entry", in, out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype firstLf = in.indexOf('\n');
    const QByteArray mdf = safeValue(in.left(firstLf < 0 ? 40 : firstLf).left(40), "demo.mdf");
    const QByteArray rdf = safeValue(in.mid(in.size() / 2, 24), "..\\data\\demo.rdf");
    const QByteArray key("Filename");

    const QByteArray once = PrivateProfile::writeTo(in, "MDF File", key, mdf);
    checkKept(in, once, "MDF File", key + '=' + mdf);
    if (PrivateProfile::readFrom(once, "MDF File", key) != mdf)
        fail("the MDF entry does not read back", in, once);

    const QByteArray twice = PrivateProfile::writeTo(once, "DATA File", key, rdf);
    checkKept(once, twice, "DATA File", key + '=' + rdf);
    if (PrivateProfile::readFrom(twice, "DATA File", key) != rdf)
        fail("the DATA entry does not read back", once, twice);
    if (PrivateProfile::readFrom(twice, "MDF File", key) != mdf)
        fail("the MDF entry did not survive the DATA entry", once, twice);

    // Writing the same values again changes nothing.
    const QByteArray again =
        PrivateProfile::writeTo(PrivateProfile::writeTo(twice, "MDF File", key, mdf), "DATA File", key, rdf);
    if (again != twice)
        fail("writing the same entries again changed the file", twice, again);
    return 0;
}
