/*
 * Answers locale questions from ICU's tables, with United States values where ICU has none.
 * LocaleId and LocaleText fetch the system locale's name and pass it on. LocaleIdOf and
 * LocaleTextOf do the lookup and keep no state.
 */
#include "modLocaleInfo.h"

#include <QtCore/QLocale>

#include <unicode/uloc.h>

namespace modLocaleInfo {
namespace {

constexpr qint32 FallbackLocaleId = 1033;
const char* const FallbackAbbreviation = "USA";
const char* const FallbackCountry = "United States";

// ICU knows the Windows locale numbers and the ISO 3166 three-letter codes; Qt does not.
QByteArray userLocaleName()
{
    return QLocale::system().name().toLatin1();
}

} // namespace

qint32 LocaleIdOf(const QByteArray& name)
{
    const quint32 lcid = uloc_getLCID(name.constData());
    return lcid == 0 ? FallbackLocaleId : qint32(lcid);
}

QByteArray LocaleTextOf(const QByteArray& name, int type)
{
    if (type == LOCALE_SABBREVCTRYNAME) {
        // A name without a territory, such as "de", has no code here and falls back to "USA".
        const QByteArray code(uloc_getISO3Country(name.constData()));
        return code.isEmpty() ? QByteArray(FallbackAbbreviation) : code;
    }
    if (type == LOCALE_SCOUNTRY) {
        UChar buffer[1024];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uloc_getDisplayCountry(name.constData(), "en", buffer, 1024, &status);
        if (U_FAILURE(status) || length <= 0)
            return FallbackCountry;
        // The length is passed along because a text filling all 1024 units comes without a
        // terminator and with only a warning; its last unit is then dropped.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), qMin(length, 1023)).toLatin1();
    }
    return {};
}

qint32 LocaleId()
{
    return LocaleIdOf(userLocaleName());
}

QByteArray LocaleText(int type)
{
    return LocaleTextOf(userLocaleName(), type);
}

} // namespace modLocaleInfo
