// Scale run: N bots in one headless process log on (legacy scheme, STAR) to a scripted
// loopback server of ours and enter a channel. Reports the time until all are in chat, the
// peak resident memory, the memory per bot beyond an empty process, and the CPU time used
// while every bot sits idle.

#include "GameFiles.h"
#include "TempHome.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <cstdio>
#include <unistd.h>

namespace {

QByteArray packet(quint8 id, const QByteArray& payload)
{
    const auto length = quint16(payload.size() + 4);
    return QByteArray("\xFF", 1) + char(id) + char(length & 0xFF) + char(length >> 8) + payload;
}

QByteArray int32(qint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(quint32(v) >> (8 * i));
    return b;
}

QByteArray chatEvent(qint32 event, qint32 flags, const QByteArray& user, const QByteArray& text)
{
    return packet(0x0F, int32(event) + int32(flags) + int32(0) + QByteArray(12, '\0') + user + '\0' + text + '\0');
}

// Answers every client through a legacy logon into the channel "Scale".
class ScaleServer : public QObject {
public:
    bool listen()
    {
        for (quint32 host = 0x7F0A0002u; host < 0x7F0A0100u && !m_server.isListening(); ++host)
            m_server.listen(QHostAddress(host), 6112);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
        });
        return m_server.isListening();
    }
    QString host() const { return m_server.serverAddress().toString(); }

private:
    void serve(QTcpSocket* s)
    {
        QByteArray& buffer = m_buffers[s];
        buffer += s->readAll();
        if (buffer.startsWith('\x01'))
            buffer.remove(0, 1);
        while (buffer.size() >= 4) {
            const int length = quint8(buffer[2]) | quint8(buffer[3]) << 8;
            if (buffer.size() < length)
                break;
            const quint8 id = quint8(buffer[1]);
            const QByteArray payload = buffer.mid(4, length - 4);
            buffer.remove(0, length);
            answer(s, id, payload);
        }
    }

    void answer(QTcpSocket* s, quint8 id, const QByteArray& payload)
    {
        switch (id) {
        case 0x50:
            s->write(packet(0x50, GameFiles::AuthInfoReply(0, 0x1234)));
            break;
        case 0x51:
        case 0x3A:
            s->write(packet(id, int32(0)));
            break;
        case 0x0A: {
            const QByteArray name = payload.left(payload.indexOf('\0'));
            m_names[s] = name;
            s->write(packet(0x0A, name + '\0' + "RATS" + '\0' + name + '\0'));
            break;
        }
        case 0x0C:
            s->write(chatEvent(0x07, 0, m_names[s], "Scale") + chatEvent(0x01, 0, m_names[s], "RATS"));
            break;
        default:
            break;
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QTcpSocket*, QByteArray> m_names;
};

qint64 procStatusKb(qint64 pid, const char* field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// User plus system CPU time of the process, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

void pump(int milliseconds)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

struct Headless {
    QProcess process;
    int inChat = 0;
    QByteArray pending;

    bool start(const QString& program, const QString& home)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            pending += process.readAllStandardOutput();
            qsizetype nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                if (pending.left(nl).contains(": #Scale (0x00000000)"))
                    ++inChat;
                pending.remove(0, nl + 1);
            }
        });
        process.start(program, {QStringLiteral("--home"), home});
        return process.waitForStarted();
    }
    void stop()
    {
        process.terminate();
        process.waitForFinished(10000);
    }
};

// Resident memory of a headless process with no profiles at all.
qint64 baselineKb(const QString& program)
{
    TempHome empty;
    Headless h;
    if (!h.start(program, empty.path()))
        return -1;
    pump(1000);
    const qint64 kb = procStatusKb(h.process.processId(), "VmRSS:");
    h.stop();
    return kb;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption botsOption(QStringLiteral("bots"), QStringLiteral("How many bots."), QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption headlessOption(QStringLiteral("headless"), QStringLiteral("The tavrix-headless program."), QStringLiteral("PATH"),
                                            QCoreApplication::applicationDirPath() + QStringLiteral("/tavrix-headless"));
    parser.addOption(botsOption);
    parser.addOption(headlessOption);
    parser.process(app);
    const int bots = parser.value(botsOption).toInt();
    const QString program = parser.value(headlessOption);

    ScaleServer server;
    if (!server.listen()) {
        std::fprintf(stderr, "scale_run: no loopback address free for port 6112\n");
        return 1;
    }
    TempHome home;
    GameFiles::Install(home.path(), "STAR");
    for (int i = 0; i < bots; ++i) {
        TempHome::Settings login = {{"Username", QByteArray("scale") + QByteArray::number(i)}, {"Password", "secret"},
                                    {"Server", server.host().toLatin1()}, {"Client", "STAR"}, {"Channel", "Scale"}};
        login += GameFiles::KeySettings("STAR");
        home.addProfile(QStringLiteral("bot%1").arg(i, 4, 10, QLatin1Char('0')), login);
    }

    const qint64 baseline = baselineKb(program);
    Headless h;
    QElapsedTimer clock;
    clock.start();
    if (!h.start(program, home.path()))
        return 1;
    while (h.inChat < bots && clock.elapsed() < 300000 && h.process.state() == QProcess::Running)
        pump(5);
    const qint64 allInChatMs = clock.elapsed();
    const qint64 pid = h.process.processId();
    pump(500);
    const qint64 rss = procStatusKb(pid, "VmRSS:");
    const qint64 peak = procStatusKb(pid, "VmHWM:");
    const qint64 cpuBefore = cpuTicks(pid);
    pump(5000);
    const qint64 idleTicks = cpuTicks(pid) - cpuBefore;
    h.stop();

    std::printf("bots in chat:            %d of %d\n", h.inChat, bots);
    std::printf("time until all in chat:  %lld ms (%.0f logons/s)\n", allInChatMs, bots * 1000.0 / qMax<qint64>(allInChatMs, 1));
    std::printf("peak resident memory:    %lld KB\n", peak);
    std::printf("baseline (no profiles):  %lld KB\n", baseline);
    std::printf("memory per bot in chat:  %.1f KB\n", double(rss - baseline) / bots);
    std::printf("CPU while idle for 5 s:  %lld ticks of %ld per second\n", idleTicks, sysconf(_SC_CLK_TCK));
    std::printf("exit status on SIGTERM:  %d\n", h.process.exitCode());
    return h.inChat == bots ? 0 : 1;
}
