#pragma once
// The user's locale as the logon reports it: the Windows locale number and two country texts.

#include <QtCore/QByteArray>

namespace modLocaleInfo {

// Locale-information types the logon asks for.
constexpr int LOCALE_SCOUNTRY = 6;
constexpr int LOCALE_SABBREVCTRYNAME = 7;

// The Windows locale number of the user's locale (en-US 1033, de-DE 1031); 1033 when unknown.
qint32 LocaleId();
// LOCALE_SABBREVCTRYNAME: the territory's three-letter code ("USA");
// LOCALE_SCOUNTRY: its English name ("United States"). Those two when the system gives nothing.
QByteArray LocaleText(int type);

// The same for a given locale name such as "de_DE", so the tables can be checked.
qint32 LocaleIdOf(const QByteArray& name);
QByteArray LocaleTextOf(const QByteArray& name, int type);

} // namespace modLocaleInfo
