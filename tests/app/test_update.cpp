// The update check against a loopback HTTP server: the quiet path, the offer with its exact
// text and the browser opened only on web addresses, and every way the server can fail,
// each of which must end in the one "Cannot Find Updates!" box and let start-up go on.

#include "HttpServer.h"
#include "MessageBoxPrompter.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "UpdateCheck.h"

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <functional>

using namespace std::chrono_literals;

namespace {

const QByteArray VersionPath = "/tavrix/version.txt";
const QByteArray ChangesPath = "/tavrix/changes.txt";
const QByteArray FilePath = "/tavrix/file.txt";
const QByteArray Download = "https://downloads.example.org/tavrix-1.5.tar.gz";

class UpdateCheckTest : public ::testing::Test {
protected:
    void serve(const QByteArray& version, const QByteArray& changes = "Faster reconnects.",
        const QByteArray& address = Download)
    {
        server.serve(VersionPath, version);
        server.serve(ChangesPath, changes);
        server.serve(FilePath, address);
    }

    void check(const QString& baseUrl, std::chrono::milliseconds timeout = 5s)
    {
        UpdateCheck(prompter, baseUrl, timeout,
            [this](const QUrl& url) { opened.append(url); return openerWorks; },
            QStringLiteral("1.4"))
            .run();
    }
    void check() { check(server.baseUrl()); }

    void expectOnlyOffer()
    {
        ASSERT_EQ(prompter.boxes.size(), 1);
        EXPECT_EQ(prompter.boxes[0].title, "New Version Available!");
    }

    HttpServer server;
    ScriptedPrompter prompter;
    QList<QUrl> opened;
    bool openerWorks = true;
};

TEST_F(UpdateCheckTest, SameVersionFetchesAllThreeInOrderAndShowsNothing)
{
    ASSERT_TRUE(server.isListening());
    serve("1.4");
    check();
    check(server.baseUrl() + "/");
    EXPECT_TRUE(prompter.boxes.isEmpty());
    EXPECT_EQ(server.requests(), (QList<QByteArray>{VersionPath, ChangesPath, FilePath, VersionPath,
                                     ChangesPath, FilePath}));
}

TEST_F(UpdateCheckTest, EmptyServerAddressSkipsTheCheck)
{
    check(QString());
    EXPECT_TRUE(prompter.boxes.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateCheckTest, RedirectToTheDocumentIsFollowed)
{
    serve("1.4");
    server.redirect(VersionPath, "/mirror/version.txt");
    server.serve("/mirror/version.txt", "1.4");
    check();
    EXPECT_TRUE(prompter.boxes.isEmpty());
}

// Only the exact version text counts as ours; anything else, older or with a line break, is offered.
struct VersionCase {
    QByteArray served;
    bool offered;
};

// Test names show line breaks as escapes, so "1.4\r\n" and "1.4\n" stay apart.
void PrintTo(const QByteArray& text, std::ostream* os)
{
    *os << '"' << QByteArray(text).replace("\r", "\\r").replace("\n", "\\n").toStdString() << '"';
}

void PrintTo(const VersionCase& c, std::ostream* os) { PrintTo(c.served, os); }

class VersionTextTest : public UpdateCheckTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTextTest, OfferedUnlessExactlyOurs)
{
    serve(GetParam().served);
    check();
    if (!GetParam().offered) {
        EXPECT_TRUE(prompter.boxes.isEmpty());
        return;
    }
    expectOnlyOffer();
    EXPECT_TRUE(prompter.boxes[0].text.contains("Version: " + QString::fromUtf8(GetParam().served) + "\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Texts, VersionTextTest,
    ::testing::Values(VersionCase{"1.4", false}, VersionCase{"1.5", true}, VersionCase{"1.3", true},
        VersionCase{"1.4\n", true}, VersionCase{"1.4\r\n", true}, VersionCase{" 1.4", true},
        VersionCase{"1.40", true},
        // The error-page rule looks for "rror" as written; upper case is just another version.
        VersionCase{"ERROR", true}));

TEST_F(UpdateCheckTest, OfferShowsVersionAndChangesAndYesOpensTheFetchedAddress)
{
    serve("1.5", "Faster reconnects.\r\nFewer crashes.");
    prompter.answer(QMessageBox::Yes);
    check();
    ASSERT_EQ(prompter.boxes.size(), 1);
    const auto& box = prompter.boxes[0];
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.title, "New Version Available!");
    EXPECT_EQ(box.text, "New Version Available!\r\n\r\nVersion: 1.5\r\nFaster reconnects.\r\nFewer crashes."
                        "\r\n\r\nDo you want to download Tavrix 1.5?");
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(Download)});
}

TEST_F(UpdateCheckTest, NoOrDismissingTheOfferOpensNothing)
{
    serve("1.5");
    prompter.answer(QMessageBox::No);
    check();
    check(); // no answer queued: the box is closed without a choice
    EXPECT_EQ(prompter.boxes.size(), 2);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateCheckTest, DocumentsUpToTheSizeCapAreAccepted)
{
    serve("1.5", QByteArray(UpdateCheck::MaxDocumentBytes, 'c'));
    check();
    expectOnlyOffer();
}

TEST_F(UpdateCheckTest, BrowserThatCannotOpenIsReported)
{
    serve("1.5");
    openerWorks = false;
    prompter.answer(QMessageBox::Yes);
    check();
    ASSERT_EQ(prompter.boxes.size(), 2);
    EXPECT_EQ(prompter.boxes[1].icon, QMessageBox::Warning);
    EXPECT_EQ(prompter.boxes[1].title, "Tavrix");
    EXPECT_EQ(prompter.boxes[1].text, "The web browser could not be opened on " + QString(Download) + ".");
}

TEST_F(UpdateCheckTest, ServerTextShowsAsPlainTextInTheRealBox)
{
    const QByteArray markup = "<a href=\"file:///usr/bin\">Release notes</a>";
    serve("1.5", markup);
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    // The box is modal: answer it from the event loop it runs, once it is up.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            format = box->textFormat();
            box->button(QMessageBox::No)->click();
        }
    });
    answerer.start(10);
    MessageBoxPrompter real;
    UpdateCheck(real, server.baseUrl(), 5s, [this](const QUrl& url) { opened.append(url); return true; },
        QStringLiteral("1.4"))
        .run();
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(shown.contains(QString::fromUtf8(markup)));
    EXPECT_TRUE(opened.isEmpty());
}

// Only http and https addresses reach the browser; the program never opens anything else.
struct AddressCase {
    QByteArray served;
    QString opened; // empty: refused with a box
};

void PrintTo(const AddressCase& c, std::ostream* os) { PrintTo(c.served, os); }

class DownloadAddressTest : public UpdateCheckTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(DownloadAddressTest, OpenedOnlyWhenAWebAddress)
{
    serve("1.5", "Faster reconnects.", GetParam().served);
    prompter.answer(QMessageBox::Yes);
    check();
    if (!GetParam().opened.isEmpty()) {
        EXPECT_EQ(opened, QList<QUrl>{QUrl(GetParam().opened)});
        EXPECT_EQ(prompter.boxes.size(), 1);
        return;
    }
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(prompter.boxes.size(), 2);
    EXPECT_EQ(prompter.boxes[1].icon, QMessageBox::Warning);
    EXPECT_EQ(prompter.boxes[1].title, "Tavrix");
    EXPECT_EQ(prompter.boxes[1].text, "The download address \"" + QString::fromUtf8(GetParam().served).trimmed()
                                          + "\" is not a web address, so it was not opened.");
}

INSTANTIATE_TEST_SUITE_P(Addresses, DownloadAddressTest,
    ::testing::Values(AddressCase{"https://dl.example.org/t.tar.gz", "https://dl.example.org/t.tar.gz"},
        AddressCase{"http://dl.example.org/t.tar.gz\r\n", "http://dl.example.org/t.tar.gz"},
        AddressCase{"HTTPS://dl.example.org/t", "https://dl.example.org/t"},
        AddressCase{"file:///usr/bin/xterm", {}}, AddressCase{"javascript:alert(1)", {}},
        AddressCase{"ftp://dl.example.org/t.tar.gz", {}}, AddressCase{"/tavrix/t.tar.gz", {}},
        AddressCase{"https://", {}}, AddressCase{"", {}}));

// Every failure of the server ends in the same box, and the check returns.
struct FailureCase {
    const char* name;
    std::function<void(HttpServer&)> script;
    bool refused = false;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ServerFailureTest : public UpdateCheckTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ServerFailureTest, ReportsCannotFindUpdates)
{
    serve("1.5");
    GetParam().script(server);
    // A short time-out keeps the silent and trickling servers quick; the others fail at once.
    check(GetParam().refused ? HttpServer::refusingUrl() : server.baseUrl(), 300ms);
    ASSERT_EQ(prompter.boxes.size(), 1);
    const auto& box = prompter.boxes[0];
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.title, "Cannot Find Updates!");
    EXPECT_EQ(box.text, "Cannot get version, it seems that the server located at 127.0.0.1 is down!");
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_TRUE(opened.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Failures, ServerFailureTest,
    ::testing::Values(
        FailureCase{"VersionMissing", [](HttpServer& s) { s.respond(VersionPath, 404, "<html>Not Found</html>"); }},
        FailureCase{"ErrorPageServedAsVersion",
            [](HttpServer& s) { s.serve(VersionPath, "<html><title>Server Error</title></html>"); }},
        FailureCase{"ChangesMissing", [](HttpServer& s) { s.respond(ChangesPath, 404, "<html>Not Found</html>"); }},
        FailureCase{"AddressServerError", [](HttpServer& s) { s.respond(FilePath, 500, "<html>Internal Server Failure</html>"); }},
        FailureCase{"RedirectLoop", [](HttpServer& s) { s.redirect(VersionPath, VersionPath); }},
        FailureCase{"HugeVersion", [](HttpServer& s) { s.serve(VersionPath, QByteArray(10 << 20, '1')); }},
        FailureCase{"ChangesOneByteOverTheCap",
            [](HttpServer& s) { s.serve(ChangesPath, QByteArray(UpdateCheck::MaxDocumentBytes + 1, 'c')); }},
        FailureCase{"SilentServer",
            [](HttpServer& s) { s.stall(VersionPath, HttpServer::Stall::Silent); }},
        FailureCase{"TricklingServer",
            [](HttpServer& s) { s.stall(ChangesPath, HttpServer::Stall::Trickle); }},
        FailureCase{"ConnectionRefused", [](HttpServer&) {}, true}),
    [](const auto& instance) { return std::string(instance.param.name); });

} // namespace
