#pragma once
// What the profile form holds: the settings it shows, read from a profile or made for a new
// one, checked field by field as the user types, and written through the INI writer. It holds
// no widget, so its checks run in a table of cases.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>

struct ClientFacts;

class ProfileDraft {
public:
    // The fields with a check; each check's message is shown under its field.
    enum Field { Name, Server, Verbyte, Username, Password, Cdkey, CdkeyEx, Channel, Proxy, FieldCount };

    // The game files a client needs under HOME/Binaries/, as the form reports them.
    struct GameFiles {
        QString folder;        // the client's folder, where "Open folder" leads
        QStringList missing;   // the files not there (or not readable), below HOME/Binaries/
        QString program;       // the game program's file name
        quint32 version = 0;   // its version as the version check reads it; 0: none readable
        // Empty when the logon can use the files, else what is wrong.
        QString problem() const;
        // What the form shows: the problem, or the version found.
        QString text() const;
    };

    QString name;
    QString server;
    QByteArray client = "STAR";
    QString verbyte = QStringLiteral("D3");
    QString username;
    QString password;
    QString cdkey;
    QString cdkeyEx;
    QString channel;
    bool proxied = false;
    QString proxy;
    bool queue = false;
    bool reconnect = false;

    // The draft of the profile file as it is now; its name is the file's name without ".ini".
    static ProfileDraft Read(const QString& file);
    // The client's row: the draft's client is always one of the table's.
    const ClientFacts& facts() const;
    // Picks the client and fills in its version byte.
    void setClient(const QByteArray& code);

    // The message of a field's check, empty when it passes. home is the profile's home folder;
    // isNew: the name is that of a profile yet to be made, so it must be free.
    QString check(Field field, const QString& home, bool isNew) const;
    // True when every field passes.
    bool acceptable(const QString& home, bool isNew) const;
    static GameFiles FindGameFiles(const QString& home, const QByteArray& client);

    // The file a draft of this name is written to.
    static QString FileOf(const QString& home, const QString& name);
    // A CD-key as the logon sends it: without the dashes and blanks of the printed key, upper case.
    static QString PlainKey(const QString& key);

    // Writes the draft as the new profile NAME.ini of home, starting from the documented example
    // profile, owner-only; never over an existing file. On failure error says why (never a value).
    [[nodiscard]] bool Create(const QString& home, QString* error) const;
    // Writes into an existing profile the fields that differ from original (the draft as the
    // form opened it), keeping every other key and comment; the file ends up owner-only.
    [[nodiscard]] bool Update(const QString& file, const ProfileDraft& original, QString* error) const;

private:
    QString keyProblem(const QString& key, qsizetype length, const std::array<quint32, 2>& products) const;
};
