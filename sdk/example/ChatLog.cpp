// ChatLog: writes what each bot hears in its channel to HOME/Logs/PROFILE.log, one line per
// message ("name: text"), and reports a log it cannot write on the bot's status line.

#include <tavrix/InterfaceBase.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

class ChatLogInterface final : public tavrix::InterfaceBase {
public:
    void OnUserTalk(QByteArray& Username, qint32&, qint32&, QByteArray& Message) override { append(Username + ": " + Message); }
    void OnUserEmote(QByteArray& Username, qint32&, qint32&, QByteArray& Message) override { append("* " + Username + ' ' + Message); }

private:
    void append(const QByteArray& line)
    {
        // The profile lies in HOME/Profiles; the logs go beside it, readable by their owner
        // only, as the profiles are: chat is private.
        const QDir home = QFileInfo(bot()->file()).dir().filePath(QStringLiteral(".."));
        QFile log(home.filePath(QStringLiteral("Logs/") + bot()->Profile() + QStringLiteral(".log")));
        const bool folder = home.exists(QStringLiteral("Logs"))
            || home.mkdir(QStringLiteral("Logs"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!folder || !log.open(QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner) || log.write(line + '\n') < 0)
            bot()->Status(tavrix::ColorRed, QStringLiteral("ChatLog cannot write %1: %2").arg(log.fileName(), log.errorString()));
    }
};

} // namespace

class clsChatLog final : public QObject, public tavrix::IInterfaceFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TavrixInterface_iid FILE "ChatLog.json")
    Q_INTERFACES(tavrix::IInterfaceFactory)

public:
    tavrix::IInterface* CreateInterface() override { return new ChatLogInterface; }
};

#include "ChatLog.moc"
