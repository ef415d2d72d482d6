#pragma once
// A status with which the server refuses an account request (logon, creation, password
// change), and the text of the red exit it makes. Each account reply keeps a table of them
// beside its handler; the statuses that lead to the next step are handled in the code.

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <algorithm>
#include <span>

struct AccountRefusal {
    qint32 status;
    const char* text;
};

// The text of a status in a table of refusals, or fallback (empty: none) for a status outside it.
inline QString RefusalText(std::span<const AccountRefusal> refusals, qint32 status, const char* fallback = "")
{
    const auto found = std::ranges::find(refusals, status, &AccountRefusal::status);
    return QString::fromLatin1(found != refusals.end() ? found->text : fallback);
}
