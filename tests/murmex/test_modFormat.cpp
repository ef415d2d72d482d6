// The chat pane's text rules: which parts of a line are web addresses, and when a line
// mentions a name.

#include "modFormat.h"

#include <gtest/gtest.h>

// Table-driven checks of two text rules: Links, which finds the web addresses in a line, and
// Mentions, which decides whether a line holds a given name. Both tests walk an array of literal
// cases and call the function directly, without a window or shared state, so a new case is one
// more row. The links test cuts the reported ranges back out of the text, which checks positions
// as well as addresses.
TEST(ModFormat, OnlyHttpAndHttpsAddressesAreLinks)
{
    const struct {
        QString text;
        QStringList links;
    } cases[] = {
        {"see http://example.com/x now", {"http://example.com/x"}},
        {"https://a.example/c?d=1&e=2#f", {"https://a.example/c?d=1&e=2#f"}},
        {"HTTPS://Example.com/Path", {"HTTPS://Example.com/Path"}},
        {"two: http://a.example and https://b.example/", {"http://a.example", "https://b.example/"}},
        // Punctuation after an address is the sentence's; brackets it opened are its own.
        {"go to http://a.example/x. Then", {"http://a.example/x"}},
        {"(at http://a.example/wiki/Foo_(bar))!", {"http://a.example/wiki/Foo_(bar)"}},
        {"(http://a.example/)", {"http://a.example/"}},
        {"'http://a.example/q?x=1', \"http://b.example\"", {"http://a.example/q?x=1", "http://b.example"}},
        {"<http://a.example/>", {"http://a.example/"}},
        {"http://a.example/<script>alert(1)</script>", {"http://a.example/"}},
        {"http://a.example\x01rest", {"http://a.example"}},
        {"http://user@a.example:8080/p", {"http://user@a.example:8080/p"}},
        {"http://b\u00fccher.example/\u00e4", {"http://b\u00fccher.example/\u00e4"}},
        // Nothing else becomes a link.
        {"ftp://a.example file:///etc/passwd javascript:alert(1) mailto:a@b.example", {}},
        {"www.example.com and example.com", {}},
        {"xhttp://a.example and _https://b.example", {}},
        {"http:// https:/// http:///path http://", {}},
        {"<a href=\"javascript:x()\">click</a>", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        QStringList found;
        for (const modFormat::Link& link : modFormat::Links(c.text)) {
            const QString text = c.text.mid(link.start, link.length);
            found.append(text);
            EXPECT_EQ(link.url, QUrl(text)) << text.toStdString();
            EXPECT_TRUE(link.url.scheme() == "http" || link.url.scheme() == "https") << text.toStdString();
        }
        // Comparing whole lists catches a missed link, an extra one and a wrong order; for rows
        // with an empty list it is the check that nothing was found.
        EXPECT_EQ(found, c.links) << c.text.toStdString();
    }
}

// Letters, digits and an underscore next to the name spoil the match, while an apostrophe, colon
// or bracket does not. "Deskbots and Deskbot" needs the search to go on after a first hit that
// fails. Names are literal text, so the dot in "a.b" must not match "axb", and an empty name
// matches nothing.
TEST(ModFormat, AMentionIsTheNameAsAWordIgnoringCase)
{
    const struct {
        QString text;
        QString name;
        bool mentions;
    } cases[] = {
        {"hi Deskbot", "Deskbot", true},
        {"DESKBOT: you there?", "Deskbot", true},
        {"[deskbot]", "Deskbot", true},
        {"Deskbot's turn", "Deskbot", true},
        {"Deskbots and Deskbot", "Deskbot", true},
        {"Deskbots", "Deskbot", false},
        {"myDeskbot", "Deskbot", false},
        {"Deskbot_2", "Deskbot", false},
        {"Deskbot2", "Deskbot", false},
        {"Desk bot", "Deskbot", false},
        {"a.b here", "a.b", true},
        {"axb here", "a.b", false},
        {"[NoX]Bot, hi", "[NoX]Bot", true},
        {"", "Deskbot", false},
        {"anything", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modFormat::Mentions(c.text, c.name), c.mentions) << c.text.toStdString() << " / " << c.name.toStdString();
}
