#pragma once
// Why a profile a runner is to run does not run, as its notes, the status page and the
// metrics say it.

#include <QtCore/QString>

struct NotStarted {
    enum class Reason { KeysMissing, Unreadable, Locked, Invalid, Interface };
    static constexpr int ReasonCount = 5;

    // The metrics' label value.
    static QString Label(Reason reason)
    {
        static const QString labels[ReasonCount] = {QStringLiteral("keys_missing"), QStringLiteral("unreadable"), QStringLiteral("locked"),
                                                    QStringLiteral("invalid"), QStringLiteral("interface")};
        return labels[int(reason)];
    }

    Reason reason = Reason::Invalid;
    // The problem in words, as the runner printed it.
    QString text;

    bool operator==(const NotStarted&) const = default;
};
