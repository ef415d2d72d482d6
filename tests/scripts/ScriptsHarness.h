#pragma once
// A bot of the harness in channel Lobby of the scripted server with the bundled Scripts
// plug-in attached the way the window attaches it, running HOME/Scripts/main.js.

#include "BotHarness.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

class ScriptsHarness : public BotHarness {
public:
    ~ScriptsHarness();

    // Writes HOME/Scripts/NAME.js.
    void writeScript(const QString& name, const QByteArray& source);
    // The bot logged on as Tavrix, in Lobby with the members given (name, flags), and the
    // plug-in attached; what the server received so far is cleared.
    clsBot& botInChat(const QByteArray& script, const QList<QPair<QByteArray, qint32>>& members = {},
                      const TempHome::Settings& scripts = {});
    // A chat event of the server: who says text, and its flags.
    void say(const QByteArray& user, const QByteArray& text, qint32 flags = 0);
    void join(const QByteArray& user, qint32 flags = 0);
    void leave(const QByteArray& user);
    // The texts the bot sent as chat, once the server has them all.
    QList<QByteArray> chat();
    // Waits until the bot has sent count chat lines.
    bool waitForChat(qsizetype count);
    // The script log, HOME/Logs/main-scripts.log, without its time stamps.
    QStringList logLines() const;
    bool waitForLog(const QString& line);
};
