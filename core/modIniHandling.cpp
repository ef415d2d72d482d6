#include "modIniHandling.h"

#include "modFileHandling.h"

#include <QtCore/QFileInfo>
#include <QtCore/QList>

namespace modIniHandling {

namespace {

// A profile is a few dozen lines; anything this large is not one, and reading it whole
// could exhaust memory.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;
constexpr qsizetype kMaxValueLength = 255;

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kLineEnd("\r\n");

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The parts of a line are views into the file's content, so finding a key copies nothing.
QByteArrayView trimBlanks(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QByteArrayView trimSpaces(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == ' ')
        ++begin;
    while (end > begin && text[end - 1] == ' ')
        --end;
    return text.sliced(begin, end - begin);
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

enum class Kind { Other, Section, Key };

struct Line {
    qsizetype begin = 0;      // first byte of the line
    qsizetype contentEnd = 0; // first byte of its line end (CR LF or LF), or the end of the data
    qsizetype end = 0;        // first byte after its line end
    Kind kind = Kind::Other;
    QByteArrayView name;      // section or key name, blanks trimmed
    qsizetype equals = -1;    // position of the first "=" of a key line
};

bool isBlankLine(const QByteArray& data, const Line& line)
{
    for (qsizetype i = line.begin; i < line.contentEnd; ++i) {
        if (!isBlank(data[i]) && data[i] != '\r')
            return false;
    }
    return true;
}

// The lines' names point into data, which must outlive them.
QList<Line> parse(const QByteArray& data)
{
    QList<Line> lines;
    // A UTF-8 mark written by some editors must not hide the first section line.
    qsizetype pos = data.startsWith(kUtf8Bom) ? kUtf8Bom.size() : 0;
    while (pos < data.size()) {
        Line line;
        line.begin = pos;
        const qsizetype lf = data.indexOf('\n', pos);
        if (lf < 0) {
            line.contentEnd = line.end = data.size();
        } else {
            line.end = lf + 1;
            line.contentEnd = (lf > pos && data[lf - 1] == '\r') ? lf - 1 : lf;
        }
        const QByteArrayView content = QByteArrayView(data).sliced(line.begin, line.contentEnd - line.begin);
        const QByteArrayView trimmed = trimBlanks(content);
        if (trimmed.size() >= 2 && trimmed.startsWith('[') && trimmed.endsWith(']')) {
            line.kind = Kind::Section;
            line.name = trimBlanks(trimmed.sliced(1, trimmed.size() - 2));
        } else if (const qsizetype eq = content.indexOf('='); eq >= 0) {
            const QByteArrayView name = trimBlanks(content.first(eq));
            if (!name.isEmpty()) {
                line.kind = Kind::Key;
                line.name = name;
                line.equals = line.begin + eq;
            }
        }
        pos = line.end;
        lines.append(line);
    }
    return lines;
}

struct Found {
    qsizetype section = -1; // index of the section's line
    qsizetype sectionEnd = -1; // index of the next section's line, or the number of lines
    qsizetype key = -1;     // index of the key's line within the section
};

Found find(const QList<Line>& lines, QByteArrayView section, QByteArrayView key)
{
    Found found;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Kind::Section && sameName(lines[i].name, section)) {
            found.section = i;
            break;
        }
    }
    if (found.section < 0)
        return found;
    found.sectionEnd = lines.size();
    for (qsizetype i = found.section + 1; i < lines.size(); ++i) {
        if (lines[i].kind == Kind::Section) {
            found.sectionEnd = i;
            break;
        }
        if (found.key < 0 && lines[i].kind == Kind::Key && sameName(lines[i].name, key))
            found.key = i;
    }
    return found;
}

bool hasLineBreak(const QByteArray& text) { return text.contains('\r') || text.contains('\n'); }

std::optional<QByteArray> readProfile(const QString& file, QString* error)
{
    // Settings are read at every use, so a profile in place must cost no more than one open
    // and one read. Only when that fails do the checks below run: they create a missing file
    // and word the failure.
    if (std::optional<QByteArray> data = modFileHandling::ReadWholeFile(file, nullptr, kMaxFileSize))
        return data;
    if (!modFileHandling::EnsureFile(file, error))
        return std::nullopt;
    if (QFileInfo(file).size() > kMaxFileSize) {
        if (error)
            *error = QStringLiteral("Cannot read %1: File too large for a profile").arg(file);
        return std::nullopt;
    }
    return modFileHandling::ReadWholeFile(file, error);
}

} // namespace

QByteArray ReadIni(const QString& file, const QByteArray& section, const QByteArray& key)
{
    const std::optional<QByteArray> data = readProfile(file, nullptr);
    if (!data)
        return {};
    const QList<Line> lines = parse(*data);
    const Found found = find(lines, trimBlanks(section), trimBlanks(key));
    if (found.key < 0)
        return {};

    const Line& line = lines[found.key];
    QByteArrayView value = trimBlanks(QByteArrayView(*data).sliced(line.equals + 1, line.contentEnd - line.equals - 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    value.truncate(qMin(value.size(), kMaxValueLength));
    if (const qsizetype nul = value.indexOf('\0'); nul >= 0)
        value.truncate(nul);
    return trimSpaces(value).toByteArray();
}

bool WriteIni(const QString& file, const QByteArray& section, const QByteArray& key,
              const std::optional<QByteArray>& value, QString* error)
{
    const QByteArray sectionName = trimBlanks(section).toByteArray();
    const QByteArray keyName = trimBlanks(key).toByteArray();
    // A line break or a misplaced "=" would turn one setting into other lines of the file.
    QString refusal;
    if (keyName.isEmpty())
        refusal = QStringLiteral("the key name is empty");
    else if (hasLineBreak(keyName) || keyName.contains('='))
        refusal = QStringLiteral("the key name holds a line break or \"=\"");
    else if (hasLineBreak(sectionName))
        refusal = QStringLiteral("the section name holds a line break");
    else if (value && hasLineBreak(*value))
        refusal = QStringLiteral("the value of %1 holds a line break").arg(QString::fromLatin1(keyName));
    if (!refusal.isEmpty()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(file, refusal);
        return false;
    }

    const std::optional<QByteArray> read = readProfile(file, error);
    if (!read)
        return false;
    const QByteArray& data = *read;
    const QList<Line> lines = parse(data);
    const Found found = find(lines, sectionName, keyName);

    QByteArray result;
    if (found.key >= 0) {
        const Line& line = lines[found.key];
        if (value) {
            // Keep the line's own spelling of the key and its layout up to the old value.
            qsizetype keep = line.equals + 1;
            while (keep < line.contentEnd && isBlank(data[keep]))
                ++keep;
            result = data.left(keep) + *value + data.mid(line.contentEnd);
        } else {
            // A key written twice by hand would come back from its next line: remove them all.
            qsizetype from = 0;
            for (qsizetype i = found.key; i < found.sectionEnd; ++i) {
                if (lines[i].kind == Kind::Key && sameName(lines[i].name, keyName)) {
                    result += data.mid(from, lines[i].begin - from);
                    from = lines[i].end;
                }
            }
            result += data.mid(from);
        }
    } else if (!value) {
        return true;
    } else if (found.section >= 0) {
        // The section ends at its last non-blank line, so the blank lines that usually
        // separate it from the next section stay in front of that section.
        qsizetype last = found.section;
        for (qsizetype i = found.section + 1; i < found.sectionEnd; ++i) {
            if (!isBlankLine(data, lines[i]))
                last = i;
        }
        const Line& after = lines[last];
        const QByteArray newLine = keyName + '=' + *value + kLineEnd;
        if (after.end > after.contentEnd)
            result = data.left(after.end) + newLine + data.mid(after.end);
        else
            result = data + kLineEnd + newLine;
    } else {
        result = data;
        const qsizetype bom = data.startsWith(kUtf8Bom) ? kUtf8Bom.size() : 0;
        if (result.size() > bom && !result.endsWith('\n'))
            result += kLineEnd;
        result += '[' + sectionName + ']' + kLineEnd + keyName + '=' + *value + kLineEnd;
    }
    return modFileHandling::WriteFileAtomically(file, result, error);
}

} // namespace modIniHandling
