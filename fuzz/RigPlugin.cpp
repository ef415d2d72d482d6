/*
 * Appends each event to one list as a line; packets become hexadecimal identifier, decimal length
 * and hexadecimal hash.
 */
#include "RigPlugin.h"

#include "RecordingPlugin.h"

void RigPlugin::record(const char* event, const QStringList& args)
{
    events.append(RecordingPlugin::Line(event, args));
}

QStringList RigPlugin::packet(quint8 id, const QByteArray& data, bool) const
{
    return {QString::number(id, 16), QString::number(data.size()), QString::number(qHash(data), 16)};
}
