#include "modIniHandling.h"

#include "FileStamp.h"
#include "modFileHandling.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>

#include <memory>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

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

// Where the first line starts: a UTF-8 mark written by some editors must not hide the first
// section line.
qsizetype firstLine(const QByteArray& data) { return data.startsWith(kUtf8Bom) ? kUtf8Bom.size() : 0; }

// The line that starts at pos; its name points into data, which must outlive it.
Line lineAt(const QByteArray& data, qsizetype pos)
{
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
    return line;
}

QList<Line> parse(const QByteArray& data)
{
    QList<Line> lines;
    for (qsizetype pos = firstLine(data); pos < data.size(); pos = lines.back().end)
        lines.append(lineAt(data, pos));
    return lines;
}

// The key's line as find() below finds it, for a read: line by line, building no list.
std::optional<Line> findKeyLine(const QByteArray& data, QByteArrayView section, QByteArrayView key)
{
    bool inSection = false;
    for (qsizetype pos = firstLine(data); pos < data.size();) {
        const Line line = lineAt(data, pos);
        pos = line.end;
        if (line.kind == Kind::Section) {
            // Only the first section of the name counts.
            if (inSection)
                return std::nullopt;
            inSection = sameName(line.name, section);
        } else if (inSection && line.kind == Kind::Key && sameName(line.name, key)) {
            return line;
        }
    }
    return std::nullopt;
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

// One reading of a profile: its content and the stamp the file had when it was read.
struct Snapshot {
    QByteArray nativePath;
    std::optional<FileStamp> stamp; // nothing: never to be reused
    bool settled = false;           // every later change must move the stamp
    QByteArray data;
};
using SnapshotPtr = std::shared_ptr<const Snapshot>;

SnapshotPtr makeSnapshot(const QByteArray& nativePath, const std::optional<FileStamp>& stamp, qint64 changeClockNs,
                         QByteArray data)
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->nativePath = nativePath;
    snapshot->stamp = stamp;
    snapshot->settled = stamp && stamp->settledBefore(changeClockNs);
    snapshot->data = std::move(data);
    return snapshot;
}

// The last reading of every profile this process read or wrote, by path. Settings are read
// at every use, so a read whose file has not changed costs one stat instead of a parse.
class SnapshotCache {
public:
    SnapshotPtr find(const QString& file) const
    {
        const QMutexLocker lock(&m_mutex);
        return m_snapshots.value(file);
    }
    void store(const QString& file, SnapshotPtr snapshot)
    {
        const QMutexLocker lock(&m_mutex);
        m_snapshots.insert(file, std::move(snapshot));
    }

private:
    mutable QMutex m_mutex;
    QHash<QString, SnapshotPtr> m_snapshots;
};

SnapshotCache& cache()
{
    static SnapshotCache instance;
    return instance;
}

// The content of a regular file and its stamp, taken from the same open file before the
// content is read: a change during the read moves the file's stamp past the one kept.
std::optional<std::pair<FileStamp, QByteArray>> readStamped(const QByteArray& nativePath)
{
    // Non-blocking, so a named pipe put in a profile's place cannot stall the program.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::pair<FileStamp, QByteArray>> result;
    if (const std::optional<FileStamp> stamp = FileStamp::ofDescriptor(fd); stamp && stamp->size <= kMaxFileSize) {
        // One byte more than the stamp's size shows a file that grew after the stat.
        QByteArray data(stamp->size + 1, Qt::Uninitialized);
        qsizetype got = 0;
        bool failed = false;
        for (;;) {
            if (got == data.size()) {
                if (data.size() > kMaxFileSize) {
                    failed = true;
                    break;
                }
                data.resize(qMin(data.size() * 2, kMaxFileSize + 1));
            }
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed = n < 0;
                break;
            }
            got += n;
        }
        if (!failed) {
            data.truncate(got);
            result.emplace(*stamp, std::move(data));
        }
    }
    ::close(fd);
    return result;
}

SnapshotPtr readProfile(const QString& file, const QByteArray& nativePath, QString* error)
{
    const qint64 clock = FileStamp::changeClockNs();
    if (auto read = readStamped(nativePath))
        return makeSnapshot(nativePath, read->first, clock, std::move(read->second));
    // Only when the plain read fails do the checks below run: they create a missing file and
    // word the failure.
    if (!modFileHandling::EnsureFile(file, error))
        return nullptr;
    if (QFileInfo(file).size() > kMaxFileSize) {
        if (error)
            *error = QStringLiteral("Cannot read %1: File too large for a profile").arg(file);
        return nullptr;
    }
    if (auto read = readStamped(nativePath))
        return makeSnapshot(nativePath, read->first, clock, std::move(read->second));
    if (std::optional<QByteArray> data = modFileHandling::ReadWholeFile(file, error))
        return makeSnapshot(nativePath, std::nullopt, clock, std::move(*data));
    return nullptr;
}

// The profile as the file holds it now: the kept reading while the file's stamp is the one
// it was read with, else a new reading.
SnapshotPtr currentProfile(const QString& file, QString* error)
{
    const SnapshotPtr kept = cache().find(file);
    if (kept && kept->settled && FileStamp::ofPath(kept->nativePath) == kept->stamp)
        return kept;
    SnapshotPtr fresh = readProfile(file, kept ? kept->nativePath : QFile::encodeName(file), error);
    if (fresh)
        cache().store(file, fresh);
    return fresh;
}

// Why the edit cannot be made, or empty: a line break or a misplaced "=" would turn one
// setting into other lines of the file.
QString refusal(const IniEdit& edit)
{
    const QByteArray sectionName = trimBlanks(edit.section).toByteArray();
    const QByteArray keyName = trimBlanks(edit.key).toByteArray();
    if (keyName.isEmpty())
        return QStringLiteral("the key name is empty");
    if (hasLineBreak(keyName) || keyName.contains('='))
        return QStringLiteral("the key name holds a line break or \"=\"");
    // With a value ending in "]" its line would read as a section header.
    if (keyName.startsWith('['))
        return QStringLiteral("the key name begins with \"[\"");
    if (hasLineBreak(sectionName))
        return QStringLiteral("the section name holds a line break");
    if (edit.value && hasLineBreak(*edit.value))
        return QStringLiteral("the value of %1 holds a line break").arg(QString::fromLatin1(keyName));
    return {};
}

// False with the first refusal's reason when any edit is refused.
bool acceptable(const QList<IniEdit>& edits, QString& reason)
{
    for (const IniEdit& edit : edits) {
        reason = refusal(edit);
        if (!reason.isEmpty())
            return false;
    }
    return true;
}

// The data with one accepted edit made.
QByteArray applied(const QByteArray& data, const IniEdit& edit)
{
    const QByteArray sectionName = trimBlanks(edit.section).toByteArray();
    const QByteArray keyName = trimBlanks(edit.key).toByteArray();
    const std::optional<QByteArray>& value = edit.value;
    const QList<Line> lines = parse(data);
    const Found found = find(lines, sectionName, keyName);

    if (found.key >= 0) {
        const Line& line = lines[found.key];
        if (value) {
            // Keep the line's own spelling of the key and its layout up to the old value.
            qsizetype keep = line.equals + 1;
            while (keep < line.contentEnd && isBlank(data[keep]))
                ++keep;
            return data.left(keep) + *value + data.mid(line.contentEnd);
        }
        // A key written twice by hand would come back from its next line: remove them all.
        QByteArray result;
        qsizetype from = 0;
        for (qsizetype i = found.key; i < found.sectionEnd; ++i) {
            if (lines[i].kind == Kind::Key && sameName(lines[i].name, keyName)) {
                result += data.mid(from, lines[i].begin - from);
                from = lines[i].end;
            }
        }
        return result + data.mid(from);
    }
    if (!value)
        return data;
    if (found.section >= 0) {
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
            return data.left(after.end) + newLine + data.mid(after.end);
        return data + kLineEnd + newLine;
    }
    QByteArray result = data;
    const qsizetype bom = data.startsWith(kUtf8Bom) ? kUtf8Bom.size() : 0;
    if (result.size() > bom && !result.endsWith('\n'))
        result += kLineEnd;
    return result + '[' + sectionName + ']' + kLineEnd + keyName + '=' + *value + kLineEnd;
}

QByteArray applyAll(QByteArray data, const QList<IniEdit>& edits)
{
    for (const IniEdit& edit : edits)
        data = applied(data, edit);
    return data;
}

} // namespace

QByteArray ReadIni(const QString& file, const QByteArray& section, const QByteArray& key)
{
    const SnapshotPtr profile = currentProfile(file, nullptr);
    if (!profile)
        return {};
    const std::optional<Line> line = findKeyLine(profile->data, trimBlanks(section), trimBlanks(key));
    if (!line)
        return {};

    QByteArrayView value = trimBlanks(QByteArrayView(profile->data).sliced(line->equals + 1, line->contentEnd - line->equals - 1));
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
    return WriteIni(file, {{section, key, value}}, error);
}

bool WriteIni(const QString& file, const QList<IniEdit>& edits, QString* error)
{
    QString reason;
    if (!acceptable(edits, reason)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(file, reason);
        return false;
    }
    const SnapshotPtr profile = currentProfile(file, error);
    if (!profile)
        return false;
    QByteArray result = applyAll(profile->data, edits);
    // The file already holds the values: a rewrite would change nothing but its stamp, which
    // makes every reader of the profile read it again.
    if (result == profile->data)
        return true;
    const qint64 clock = FileStamp::changeClockNs();
    std::optional<FileStamp> written;
    if (!modFileHandling::WriteFileAtomically(file, result, error, &written))
        return false;
    cache().store(file, makeSnapshot(profile->nativePath, written, clock, std::move(result)));
    return true;
}

std::optional<QByteArray> EditIni(const QByteArray& text, const QList<IniEdit>& edits, QString* error)
{
    QString reason;
    if (!acceptable(edits, reason)) {
        if (error)
            *error = reason;
        return std::nullopt;
    }
    return applyAll(text, edits);
}

} // namespace modIniHandling
