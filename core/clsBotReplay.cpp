// Brings a plug-in attached while the bot is in the chat up to date: from the cache file the
// channel's events since it was entered, or without a cache the channel and its members.

#include "clsBot.h"

#include "clsPacketReader.h"
#include "clsPacketWriter.h"
#include "modChatHandling.h"

#include <QtCore/QFile>

using namespace tavrix;

namespace {

constexpr qint64 ReplayChunk = 64 * 1024;

} // namespace

void clsBot::Replay()
{
    // A plug-in may attach another one inside an event; that attach replays everything
    // itself, so this replay must not go on feeding the newcomer.
    const quint32 replay = ++m_replays;
    if (m_options.Caching()) {
        ReplayCacheFile(replay);
        return;
    }
    QByteArray channel = m_info.Channel;
    qint32 channelFlags = m_info.ChannelFlags;
    Raise("OnChannel", [&](IInterface& p) { p.OnChannel(channel, channelFlags); });
    // A copy: an event may change the member list while it is walked.
    const QList<ChannelUser> users = m_users.toList();
    for (const ChannelUser& user : users) {
        if (m_replays != replay)
            return;
        RaiseUserEvent("OnUserPresent", &IInterface::OnUserPresent, user);
    }
}

void clsBot::ReplayCacheFile(quint32 replay)
{
    EnsureDataFile();
    QFile file(m_dataFile);
    // Read in chunks of its own below; a buffer of the file's would only copy them once more.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        ReportReplayFailure(file.errorString());
        return;
    }
    // Read in chunks up to the length it has now: the cache may be large, and events raised
    // during the replay may append to it.
    qint64 remaining = file.size();
    QByteArray pending;
    while (remaining > 0) {
        const QByteArray chunk = file.read(qMin(remaining, ReplayChunk));
        if (chunk.isEmpty()) {
            // Nothing left without an error: the file was emptied meanwhile.
            if (file.error() != QFileDevice::NoError)
                ReportReplayFailure(file.errorString());
            return;
        }
        remaining -= chunk.size();
        pending.append(chunk);
        qsizetype start = 0;
        for (qsizetype end; (end = pending.indexOf("\r\n", start)) >= 0; start = end + 2) {
            if (!ReplayCacheLine(pending.mid(start, end - start)) || m_replays != replay)
                return;
        }
        pending.remove(0, start);
    }
    ReplayCacheLine(pending);
}

bool clsBot::ReplayCacheLine(const QByteArray& line)
{
    const QList<QByteArray> fields = modChatHandling::CacheFields(line);
    if (fields.isEmpty())
        return true;
    clsPacketWriter w;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const qint32 number = fields.at(i).toInt(&ok);
        if (!ok) {
            ReportReplayFailure(QStringLiteral("a number field is not a number"));
            return false;
        }
        w.InsertInt32(number);
    }
    w.InsertInt32(0).InsertInt32(0).InsertInt32(0).InsertCString(fields.at(3)).InsertCString(fields.at(4));
    clsPacketReader reader(w.buffer);
    Receive0x0F(reader, false);
    return true;
}

void clsBot::ReportReplayFailure(const QString& reason)
{
    const QString text = QStringLiteral("Cannot replay %1: %2").arg(m_dataFile, reason);
    if (!TakeAttachFailure(text))
        ShowStatusLine(ColorRed, text);
}
