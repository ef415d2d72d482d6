// The example profile a new user copies: every setting the program reads is in it, each one
// explained by the comment above it, and the program reads it as the comments say.

#include "clsConfig.h"
#include "clsOptions.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

const QString kExample = QStringLiteral(TAVRIX_EXAMPLE_PROFILE);

// Index of the first line that begins with the key and "=", or -1. The "=" keeps "Cdkey" from
// matching the "CdkeyEx" line; case counts, and a line with leading blanks is not found.
qsizetype lineOf(const QList<QByteArray>& lines, const QByteArray& key)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(key + '='))
            return i;
    return -1;
}

TEST(ExampleProfile, HoldsEverySettingWithACommentAbove)
{
    QFile file(kExample);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    const QList<QByteArray> keys = {"Username", "Password", "NewPassword", "Email", "NewEmail", "Server", "Client", "Verbyte",
                                    "Cdkey", "CdkeyEx", "Channel", "Proxy", "SocksVer", "Udp", "Caching", "Spawned",
                                    "Proxied", "SendPing", "ReplyPing", "ResetPassword", "Queue", "QueueLines",
                                    "QueueSeconds", "Reconnect"};
    for (const QByteArray& key : keys) {
        const qsizetype at = lineOf(lines, key);
        // At least 1 rather than 0, because the next check looks at the line before; a setting on
        // the very first line could have no comment above it.
        ASSERT_GE(at, 1) << key.toStdString() << " missing";
        EXPECT_TRUE(lines[at - 1].startsWith(';')) << key.toStdString() << " has no comment above it";
    }
    // Goes over the whole file, so comments that do not stand directly above a setting are held to
    // the same rule.
    for (const QByteArray& line : lines) {
        if (line.startsWith(';')) {
            EXPECT_FALSE(line.contains('=')) << "a comment with \"=\" reads like a setting: " << line.toStdString();
        }
    }
}

TEST(ExampleProfile, ReadsAsDocumented)
{
    clsConfig config;
    config.setFile(kExample);
    // Both classes read the same file: the account and connection values are asked of clsConfig,
    // the switches and queue limits of clsOptions.
    clsOptions options;
    options.setFile(kExample);
    EXPECT_EQ(config.Client(), "STAR");
    EXPECT_EQ(config.Verbyte(), "D3");
    EXPECT_EQ(config.SocksVer(), 5);
    // The account name is left blank for the user to fill in, and must read as empty rather than
    // as some placeholder.
    EXPECT_EQ(config.Username(), "");
    EXPECT_TRUE(options.Caching());
    EXPECT_TRUE(options.ReplyPing());
    EXPECT_FALSE(options.Proxied());
    EXPECT_FALSE(options.Queue());
    EXPECT_EQ(options.QueueLines(), 5);
    EXPECT_EQ(options.QueueSeconds(), 5);
    EXPECT_FALSE(options.Reconnect());
}

} // namespace
