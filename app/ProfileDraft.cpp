/*
 * Turns a profile's INI file into editable text fields and back. Read fills a draft through the
 * config and options readers, check and acceptable judge it against the client table, the key
 * decoder and the disk, and Create or Update writes it. Both writers take their values from
 * settingsOf, so trimming, quoting and key clean-up happen in one place, and Update finds what
 * changed by comparing two such lists. Neither writer runs the checks, so acceptable has to be
 * asked first.
 */
#include "ProfileDraft.h"

#include "ClientFacts.h"
#include "clsConfig.h"
#include "clsOptions.h"
#include "modBncsUtil.h"
#include "modFileHandling.h"
#include "modIniHandling.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <algorithm>

using modIniHandling::IniEdit;

namespace {

// The reader keeps 255 bytes of a value.
constexpr qsizetype kMaxValueBytes = 255;
// The bot sends at most this many bytes of account name.
constexpr qsizetype kMaxUsernameBytes = 15;
// The file system's limit on a file name, ".ini" included.
constexpr qsizetype kMaxFileNameBytes = 255;

const QString kIniSuffix = QStringLiteral(".ini");

bool hasControlCharacter(const QString& text)
{
    // Line breaks, tabs and NUL all fall in this category; a line break inside a value would end
    // its line in the file.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool hasEdgeBlank(const QString& text)
{
    // Blank in the Unicode sense, so a no-break space at an edge counts too. The empty test comes
    // first because front() and back() need at least one character.
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

// Why the text cannot be stored as a profile value so that it reads back the same, or empty.
QString storableProblem(const QString& text)
{
    if (hasControlCharacter(text))
        return QStringLiteral("Control characters cannot be stored.");
    // Counts UTF-8 bytes, not characters: 128 letters of two bytes each make 256 and are refused.
    if (text.toUtf8().size() > kMaxValueBytes)
        return QStringLiteral("At most %1 bytes can be stored.").arg(kMaxValueBytes);
    return {};
}

// The name of the game whose keys decode to the product, or empty for a product no client takes.
QString gameOfProduct(quint32 product)
{
    // The main keys of all clients are searched before the expansion keys, so a product listed as
    // both is named after the client that takes it as its main key.
    for (const bool expansion : {false, true}) {
        for (const ClientFacts& facts : kClients) {
            const auto& products = expansion ? facts.cdkeyExProducts : facts.cdkeyProducts;
            if (std::find(products.begin(), products.end(), product) != products.end())
                return QString::fromLatin1(facts.game);
        }
    }
    return {};
}

// A value as the file must hold it to read back as given: the reader drops one pair of enclosing
// quotes, so a value in quotes of its own gets another pair.
QByteArray iniValue(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // "abc" typed with its quotes is stored as ""abc"", and the reader strips the outer pair. A
    // value in single quotes gets double ones around it. A lone quote is its own first and last
    // character, so the size test leaves it as it is.
    if (bytes.size() >= 2 && (bytes.front() == '"' || bytes.front() == '\'') && bytes.back() == bytes.front())
        return '"' + bytes + '"';
    return bytes;
}

QByteArray switchValue(bool on) { return on ? QByteArrayLiteral("1") : QByteArrayLiteral("0"); }

// Every setting the form shows, as the profile holds it.
QList<IniEdit> settingsOf(const ProfileDraft& d)
{
    // Free text goes out as UTF-8 and the verbyte and keys as Latin-1, which mirrors how Read
    // decodes them. The password is not trimmed, because its blanks are part of it. The insert
    // below relies on Cdkey being at index 5: a row added or removed before Channel shifts the
    // place of CdkeyEx.
    QList<IniEdit> edits = {
        {"Login", "Username", iniValue(d.username.trimmed())},
        {"Login", "Password", iniValue(d.password)},
        {"Login", "Server", iniValue(d.server.trimmed())},
        {"Login", "Client", d.client},
        {"Login", "Verbyte", d.verbyte.trimmed().toUpper().toLatin1()},
        {"Login", "Cdkey", ProfileDraft::PlainKey(d.cdkey).toLatin1()},
        {"Login", "Channel", iniValue(d.channel.trimmed())},
        {"Login", "Proxy", iniValue(d.proxy.trimmed())},
        {"Options", "Proxied", switchValue(d.proxied)},
        {"Options", "Queue", switchValue(d.queue)},
        {"Options", "Reconnect", switchValue(d.reconnect)},
    };
    // A one-key client's form hides the expansion key: a value the file holds stays.
    if (d.facts().cdkeyExLength != 0)
        edits.insert(6, {"Login", "CdkeyEx", ProfileDraft::PlainKey(d.cdkeyEx).toLatin1()});
    return edits;
}

QString cannotWrite(const QString& file, const QString& reason)
{
    return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(file), reason);
}

} // namespace

QString ProfileDraft::GameFiles::problem() const
{
    if (!missing.isEmpty()) {
        // path() drops the last part of folder, which leaves the Binaries folder that the missing
        // names are relative to.
        const QString binaries = QDir::toNativeSeparators(QFileInfo(folder).path() + QLatin1Char('/'));
        return QStringLiteral("Missing under %1:\n%2.").arg(binaries, missing.join(QStringLiteral(", ")));
    }
    // Tested after missing, because FindGameFiles leaves the version at 0 whenever a file is
    // absent, and the absent file is the more useful message.
    if (version == 0)
        return QStringLiteral("%1 has no readable version information.").arg(program);
    return {};
}

QString ProfileDraft::GameFiles::text() const
{
    const QString wrong = problem();
    if (!wrong.isEmpty())
        return wrong;
    // The version packs four numbers, one per byte with the first on top: 0x01100103 shows as
    // 1.16.1.3.
    return QStringLiteral("Found; %1 is version %2.%3.%4.%5.")
        .arg(program)
        .arg(version >> 24)
        .arg((version >> 16) & 0xFF)
        .arg((version >> 8) & 0xFF)
        .arg(version & 0xFF);
}

ProfileDraft ProfileDraft::Read(const QString& file)
{
    clsConfig config;
    config.setFile(file);
    clsOptions options;
    options.setFile(file);
    ProfileDraft d;
    const QString fileName = QFileInfo(file).fileName();
    // The suffix is matched in its exact case: bot.ini gives bot, while bot.INI keeps its whole
    // name.
    d.name = fileName.endsWith(kIniSuffix) ? fileName.chopped(kIniSuffix.size()) : fileName;
    d.server = QString::fromUtf8(config.Server());
    // Copied as the reader gives it; facts() applies ClientOrDefault at each lookup, so the draft
    // needs no client check here.
    d.client = config.Client();
    d.verbyte = QString::fromLatin1(config.Verbyte()).toUpper();
    d.username = QString::fromUtf8(config.Username());
    d.password = QString::fromUtf8(config.Password());
    d.cdkey = QString::fromLatin1(config.Cdkey());
    d.cdkeyEx = QString::fromLatin1(config.CdkeyEx());
    d.channel = QString::fromUtf8(config.Channel());
    d.proxied = options.Proxied();
    d.proxy = QString::fromUtf8(config.Proxy());
    d.queue = options.Queue();
    d.reconnect = options.Reconnect();
    return d;
}

const ClientFacts& ProfileDraft::facts() const
{
    return ClientOrDefault(client);
}

void ProfileDraft::setClient(const QByteArray& code)
{
    // The client must be set before the next line, since facts() looks up its row by it. The
    // verbyte is replaced even when the user had typed one.
    client = ClientOrDefault(code).client;
    verbyte = QString::fromLatin1(facts().verbyte);
}

QString ProfileDraft::PlainKey(const QString& key)
{
    // "abcd-12 ef" becomes "ABCD12EF". Other characters, a tab for instance, stay and count
    // towards the length in keyProblem.
    QString plain = key.toUpper();
    plain.remove(QLatin1Char('-'));
    plain.remove(QLatin1Char(' '));
    return plain;
}

QString ProfileDraft::FileOf(const QString& home, const QString& name)
{
    // Trims the name just as check does, so the name that was checked is the one written. home is
    // joined with a slash and needs none at its end.
    return home + QStringLiteral("/Profiles/") + name.trimmed() + kIniSuffix;
}

QString ProfileDraft::check(Field field, const QString& home, bool isNew) const
{
    switch (field) {
    case Name: {
        // Update writes to the file it is given and does not rename it, so an existing profile's
        // name is not held to these rules.
        if (!isNew)
            return {};
        const QString n = name.trimmed();
        if (n.isEmpty())
            return QStringLiteral("Enter a name for the profile.");
        // A slash would place the file in another folder than Profiles.
        if (n.contains(QLatin1Char('/')) || hasControlCharacter(n))
            return QStringLiteral("A name cannot hold \"/\" or control characters.");
        if (n.startsWith(QLatin1Char('.')))
            return QStringLiteral("A name cannot begin with \".\": the file would be hidden.");
        // With four bytes taken by the suffix, 251 bytes of UTF-8 are left for the name itself.
        if ((n + kIniSuffix).toUtf8().size() > kMaxFileNameBytes)
            return QStringLiteral("The name is too long for a file name.");
        // Names that differ in case alone would be one profile to a user and two to the runner.
        const QString file = n + kIniSuffix;
        // Lists folders, hidden entries and special files too, since each of them occupies the
        // name. A Profiles folder that does not exist yet gives an empty list, so the name is
        // free.
        const QStringList taken = QDir(home + QStringLiteral("/Profiles")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (std::any_of(taken.begin(), taken.end(), [&](const QString& t) { return t.compare(file, Qt::CaseInsensitive) == 0; }))
            return QStringLiteral("A profile of this name exists.");
        return {};
    }
    case Server:
        if (server.trimmed().isEmpty())
            return QStringLiteral("Enter the server's host name or address.");
        return storableProblem(server.trimmed());
    case Verbyte: {
        static const QRegularExpression hexByte(QStringLiteral("^[0-9A-Fa-f]{1,2}$"));
        // A single digit passes and is stored without padding; settingsOf only trims it and puts
        // it in upper case.
        if (!hexByte.match(verbyte.trimmed()).hasMatch())
            return QStringLiteral("Enter the version byte as one or two hex digits (%1).").arg(QLatin1String(facts().verbyte));
        return {};
    }
    case Username: {
        const QString u = username.trimmed();
        if (u.isEmpty())
            return QStringLiteral("Enter the account name.");
        if (const QString problem = storableProblem(u); !problem.isEmpty())
            return problem;
        if (u.toUtf8().size() > kMaxUsernameBytes)
            return QStringLiteral("An account name has at most %1 characters.").arg(kMaxUsernameBytes);
        return {};
    }
    case Password:
        // Only a password without characters stops here; one made of blanks gets the message about
        // edge blanks.
        if (password.isEmpty())
            return QStringLiteral("Enter the account's password.");
        // The reader drops blanks around a value, so the bot would send another password.
        if (hasEdgeBlank(password))
            return QStringLiteral("A password cannot begin or end with a blank.");
        return storableProblem(password);
    case Cdkey:
        return keyProblem(cdkey, facts().cdkeyLength, facts().cdkeyProducts);
    case CdkeyEx:
        // Text left in the hidden field must not block saving, and settingsOf leaves it out for
        // such a client.
        if (facts().cdkeyExLength == 0)
            return {};
        return keyProblem(cdkeyEx, facts().cdkeyExLength, facts().cdkeyExProducts);
    case Channel:
        // Channel and Proxy are optional: storableProblem passes empty text.
        return storableProblem(channel.trimmed());
    case Proxy:
        return storableProblem(proxy.trimmed());
    case FieldCount:
        // A bound for loops rather than a field; listing it keeps the switch complete over the
        // enum.
        break;
    }
    return {};
}

QString ProfileDraft::keyProblem(const QString& key, qsizetype length, const std::array<quint32, 2>& products) const
{
    const QString plain = PlainKey(key);
    // The first product stands for the whole row when the message names the game.
    const QString game = gameOfProduct(products[0]);
    if (plain.isEmpty())
        return QStringLiteral("Enter the %1 CD-key.").arg(game);
    if (plain.size() != length)
        return QStringLiteral("A %1 CD-key has %2 characters; this one has %3.").arg(game).arg(length).arg(plain.size());
    // Decoding comes after the length test, so a key that is merely cut short is reported by its
    // length and not as mistyped.
    const std::optional<quint32> product = modBncsUtil::KeyProduct(plain.toLatin1());
    if (!product)
        return QStringLiteral("This is no valid CD-key: a character is mistyped.");
    // The client takes a key of either product in its row.
    if (std::find(products.begin(), products.end(), *product) != products.end())
        return {};
    const QString other = gameOfProduct(*product);
    if (other.isEmpty())
        return QStringLiteral("This CD-key is of no game Tavrix knows (product 0x%1).").arg(*product, 2, 16, QLatin1Char('0'));
    // The key itself decodes well, so the message names both games instead of calling it mistyped.
    return QStringLiteral("This is a %1 CD-key, not a %2 one.").arg(other, game);
}

bool ProfileDraft::acceptable(const QString& home, bool isNew) const
{
    // Walks the enum by number, so the fields must stay numbered from 0 without gaps and
    // FieldCount must stay last.
    for (int field = 0; field < FieldCount; ++field) {
        if (!check(Field(field), home, isNew).isEmpty())
            return false;
    }
    // The game files have no field of their own. They are looked at only when all fields pass,
    // which spares reading the program file otherwise.
    return FindGameFiles(home, client).problem().isEmpty();
}

ProfileDraft::GameFiles ProfileDraft::FindGameFiles(const QString& home, const QByteArray& client)
{
    // The first of the three paths is the game program: its folder, name and version stand for the
    // client below.
    const std::array<QString, 3> files = modBncsUtil::HashFiles(home, ClientOrDefault(client).client);
    const QString binaries = home + QStringLiteral("/Binaries/");
    GameFiles found;
    found.folder = QFileInfo(files[0]).path();
    found.program = QFileInfo(files[0]).fileName();
    for (const QString& file : files) {
        const QFileInfo info(file);
        // A folder of the right name counts as missing too. The name is cut by length, which
        // relies on the path beginning with home and /Binaries/.
        if (!info.isFile() || !info.isReadable())
            found.missing.append(QDir::toNativeSeparators(file.mid(binaries.size())));
    }
    // The version is read only with all three files in place; otherwise it stays 0.
    if (found.missing.isEmpty()) {
        QByteArray text;
        found.version = modBncsUtil::ExeInfo(files[0], text, 1);
    }
    return found;
}

bool ProfileDraft::Create(const QString& home, QString* error) const
{
    const QString file = FileOf(home, name);
    QFile example(QStringLiteral(":/profiles/example.ini"));
    if (!example.open(QIODevice::ReadOnly)) {
        if (error)
            *error = cannotWrite(file, QStringLiteral("the example profile is missing from the program"));
        return false;
    }
    // The example keeps the line ends of its source; a profile has CR LF ones.
    QByteArray lines = example.readAll();
    // CR LF is first reduced to LF so that no CR is doubled: "a\r\nb\n" becomes "a\nb\n" and then
    // "a\r\nb\r\n".
    lines.replace("\r\n", "\n").replace("\n", "\r\n");
    QString reason;
    // The whole text is built in memory before the disk is touched, so a refused edit leaves
    // neither a folder nor a partial file.
    const std::optional<QByteArray> text = modIniHandling::EditIni(lines, settingsOf(*this), &reason);
    if (!text) {
        if (error)
            *error = cannotWrite(file, reason);
        return false;
    }
    // The folder must exist before the file can be made in it, and a failure there skips the
    // second step.
    return modFileHandling::EnsureFolder(home + QStringLiteral("/Profiles"), error, true)
        && modFileHandling::CreateFileAtomically(file, *text, error);
}

bool ProfileDraft::Update(const QString& file, const ProfileDraft& original, QString* error) const
{
    // Only what the user changed: the bot may have written another setting since the form opened.
    const QList<IniEdit> before = settingsOf(original);
    QList<IniEdit> changed;
    for (const IniEdit& edit : settingsOf(*this)) {
        // The section is not compared, which works because no key name occurs in two sections of
        // settingsOf. Since the lists hold cleaned values, a dash added to a CD-key is no change.
        // After a switch from a one-key client, CdkeyEx has no match in before and is written.
        const auto same = std::find_if(before.begin(), before.end(), [&](const IniEdit& b) { return b.key == edit.key && b.value == edit.value; });
        if (same == before.end())
            changed.append(edit);
    }
    // The writer would make a missing file anew, holding only the changed settings.
    if (!QFileInfo(file).isFile()) {
        if (error)
            *error = cannotWrite(file, QStringLiteral("the profile no longer exists"));
        return false;
    }
    // Tightened first: the rewrite keeps the file's mode.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The User bits tell what the current user may do and say nothing about outsiders, so they are
    // masked out with the owner's. Mode 0644 leaves the group and other read bits and is
    // tightened; 0600 leaves nothing and is not touched.
    const QFileDevice::Permissions others = QFile::permissions(file) & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser);
    if (others.toInt() != 0 && !QFile::setPermissions(file, ownerOnly)) {
        if (error)
            *error = cannotWrite(file, QStringLiteral("its access rights cannot be made owner-only"));
        return false;
    }
    // Reached with an empty list when nothing changed; the access rights have been tightened by
    // then all the same.
    return modIniHandling::WriteIni(file, changed, error);
}
