/*
 * Maps each login setting to a key in one section of the profile, with every getter and setter
 * going through read and write. Setters store the bytes they are given. The new password, the
 * client code and the SOCKS version are normalised when read, so an odd value stays in the file as
 * written while callers get a usable one.
 */
#include "clsConfig.h"

#include "ClientFacts.h"
#include "TextValue.h"

#include <cmath>

namespace {

const QByteArray kSection("Login");

// Changes only the ASCII letters and keeps the length; bytes above 127 pass through untouched,
// whatever the locale.
QByteArray asciiCase(QByteArray text, bool upper)
{
    for (char& c : text) {
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace

QString clsConfig::file() const { return m_profile.path(); }
void clsConfig::setFile(const QString& path) { m_profile.setPath(path); }

void clsConfig::setWriteErrorReporter(std::function<void(const QString&)> reporter)
{
    m_profile.setWriteErrorReporter(std::move(reporter));
}

void clsConfig::setWriteGuard(std::function<QString()> guard)
{
    m_profile.setWriteGuard(std::move(guard));
}

QByteArray clsConfig::read(const char* key) const { return m_profile.read(kSection, key); }

void clsConfig::write(const char* key, const std::optional<QByteArray>& value)
{
    m_profile.write(kSection, key, value);
}

QByteArray clsConfig::Username() const { return read("Username"); }
void clsConfig::setUsername(const QByteArray& value) { write("Username", value); }
QByteArray clsConfig::Password() const { return read("Password"); }
void clsConfig::setPassword(const QByteArray& value) { write("Password", value); }
// Lower-cased here so that the password sent in a change request and the one adopted afterwards
// are the same bytes.
QByteArray clsConfig::NewPassword() const { return asciiCase(read("NewPassword"), false); }
void clsConfig::setNewPassword(const QByteArray& value) { write("NewPassword", value); }

void clsConfig::adoptNewPassword()
{
    // The new password is stored before its own line is removed, so a stop between the two writes
    // cannot lose it.
    const QByteArray password = NewPassword();
    if (password.isEmpty())
        return;
    setPassword(password);
    write("NewPassword", std::nullopt);
}

QByteArray clsConfig::Email() const { return read("Email"); }
void clsConfig::setEmail(const QByteArray& value) { write("Email", value); }
QByteArray clsConfig::NewEmail() const { return read("NewEmail"); }
void clsConfig::setNewEmail(const QByteArray& value) { write("NewEmail", value); }
QByteArray clsConfig::Server() const { return read("Server"); }
void clsConfig::setServer(const QByteArray& value) { write("Server", value); }
QByteArray clsConfig::Cdkey() const { return read("Cdkey"); }
void clsConfig::setCdkey(const QByteArray& value) { write("Cdkey", value); }
QByteArray clsConfig::CdkeyEx() const { return read("CdkeyEx"); }
void clsConfig::setCdkeyEx(const QByteArray& value) { write("CdkeyEx", value); }

QByteArray clsConfig::Client() const
{
    // A lower-case entry still matches; a missing or unknown code yields the default client, and
    // the file is not corrected.
    const QByteArray code = asciiCase(read("Client"), true);
    return FindClient(code) ? code : QByteArray(kDefaultClient);
}
void clsConfig::setClient(const QByteArray& value) { write("Client", value); }
QByteArray clsConfig::Channel() const { return read("Channel"); }
void clsConfig::setChannel(const QByteArray& value) { write("Channel", value); }
QByteArray clsConfig::Proxy() const { return read("Proxy"); }
void clsConfig::setProxy(const QByteArray& value) { write("Proxy", value); }

qint16 clsConfig::SocksVer() const
{
    // Only 4 and 5 mean anything, and every other number (out of range ones included) falls
    // back to 4, so the halves-to-even rounding only has to tell 4 and 5 apart from the rest.
    const double value = TextValue(read("SocksVer"));
    if (!std::isfinite(value))
        return 4;
    double whole = std::floor(value);
    const double fraction = value - whole;
    // An exact half goes to the even neighbour: 4.5 stays 4, while 5.5 becomes 6 and so ends as 4.
    // Only values strictly between 4.5 and 5.5 give 5.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    // Compared as a double, so a huge number is never converted to qint16, which could not hold
    // it.
    return whole == 5.0 ? 5 : 4;
}
// Stores any number unchecked: after setting 7, the getter answers 4.
void clsConfig::setSocksVer(qint16 value) { write("SocksVer", QByteArray::number(value)); }

QByteArray clsConfig::Verbyte() const { return read("Verbyte"); }
void clsConfig::setVerbyte(const QByteArray& value) { write("Verbyte", value); }
