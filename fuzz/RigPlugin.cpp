#include "RigPlugin.h"

void RigPlugin::record(const char* event, const QStringList& args)
{
    const QLatin1String name(event);
    events.append(args.isEmpty() ? QString(name) : name + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')'));
}

QStringList RigPlugin::packet(quint8 id, const QByteArray& data, bool) const
{
    return {QString::number(id, 16), QString::number(data.size()), QString::number(qHash(data), 16)};
}
