// Profile text, then one write into it. The input holds the file's text, the section, the
// key and the value (each a run of its own length), and whether the write removes the key.
//
// Properties: a value the write accepted reads back as written (blanks and one pair of
// enclosing quotes trimmed, cut at 255 characters and at a NUL, as every read does), a
// removed key reads as empty, and every other key of the file reads exactly as before.

#include "FuzzInput.h"
#include "FuzzSupport.h"
#include "modIniHandling.h"

#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>

#include <cstring>
#include <optional>

using FuzzSupport::Check;

namespace {

using Name = QPair<QByteArray, QByteArray>;

QByteArray Trim(QByteArray text, const char* chars)
{
    while (!text.isEmpty() && std::strchr(chars, text.front()) && text.front())
        text.remove(0, 1);
    while (!text.isEmpty() && std::strchr(chars, text.back()) && text.back())
        text.chop(1);
    return text;
}

QByteArray TrimBlanks(const QByteArray& text)
{
    return Trim(text, " \t");
}

// Every (section, key) the text might name, with a few lines of slack either way: reading
// a name the file lacks gives the empty text, so a generous list costs nothing.
QList<Name> Names(const QByteArray& text)
{
    QList<Name> names;
    QByteArray section;
    for (QByteArray line : text.split('\n')) {
        line = TrimBlanks(Trim(line, "\r"));
        if (line.startsWith('[') && line.endsWith(']'))
            section = TrimBlanks(line.mid(1, line.size() - 2));
        else if (const qsizetype eq = line.indexOf('='); eq > 0)
            names.append({section, TrimBlanks(line.first(eq))});
    }
    return names;
}

// What a read makes of a stored value.
QByteArray AsRead(QByteArray value)
{
    value = TrimBlanks(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    value.truncate(255);
    if (const qsizetype nul = value.indexOf('\0'); nul >= 0)
        value.truncate(nul);
    return Trim(value, " ");
}

bool SameName(const QByteArray& a, const QByteArray& b)
{
    return TrimBlanks(a).toLower() == TrimBlanks(b).toLower();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("profile.ini"));
    FuzzInput in(data, size);
    const bool remove = in.byte() % 8 == 0;
    const QByteArray section = in.shortRun();
    const QByteArray key = in.shortRun();
    const QByteArray value = in.take(in.word() % 1024);
    const QByteArray text = in.rest();

    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        FuzzSupport::Fail("the profile can be written", file, out.errorString());
    out.write(text);
    out.close();

    QList<Name> names = Names(text);
    names.append({section, key});
    QList<QByteArray> before;
    for (const Name& name : names)
        before.append(modIniHandling::ReadIni(file, name.first, name.second));

    const std::optional<QByteArray> written = remove ? std::nullopt : std::optional<QByteArray>(value);
    const bool ok = modIniHandling::WriteIni(file, section, key, written);
    if (ok) {
        const QByteArray expected = remove ? QByteArray() : AsRead(value);
        const QByteArray actual = modIniHandling::ReadIni(file, section, key);
        Check(actual == expected, "a written value reads back", FuzzSupport::Hex(expected), FuzzSupport::Hex(actual));
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (ok && SameName(names[i].first, section) && SameName(names[i].second, key))
            continue;
        const QByteArray after = modIniHandling::ReadIni(file, names[i].first, names[i].second);
        Check(after == before[i], "a write leaves every other key as it was",
              QString::fromLatin1("[" + names[i].first + "] " + names[i].second + " = ") + FuzzSupport::Hex(before[i]),
              FuzzSupport::Hex(after));
    }
    return 0;
}
