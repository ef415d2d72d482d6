#include "SettingsTestSupport.h"

#include "clsConfig.h"
#include "clsOptions.h"

namespace {

class ConfigTest : public SettingsTest {
protected:
    void SetUp() override
    {
        config.setFile(path("bot.ini"));
        options.setFile(path("bot.ini"));
    }

    // Leaves exactly one line under [section], or an empty profile when text is null.
    void store(const char* section, const char* key, const QByteArray& text)
    {
        writeRaw("bot.ini", "[" + QByteArray(section) + "]\r\n" + key + "=" + text + "\r\n");
    }

    clsConfig config;
    clsOptions options;
};

using Getter = QByteArray (clsConfig::*)() const;
using Setter = void (clsConfig::*)(const QByteArray&);
struct TextProperty {
    const char* key;
    Getter get;
    Setter set;
};
const TextProperty kTextProperties[] = {
    {"Username", &clsConfig::Username, &clsConfig::setUsername},
    {"Password", &clsConfig::Password, &clsConfig::setPassword},
    {"NewPassword", &clsConfig::NewPassword, &clsConfig::setNewPassword},
    {"Email", &clsConfig::Email, &clsConfig::setEmail},
    {"NewEmail", &clsConfig::NewEmail, &clsConfig::setNewEmail},
    {"Server", &clsConfig::Server, &clsConfig::setServer},
    {"Cdkey", &clsConfig::Cdkey, &clsConfig::setCdkey},
    {"CdkeyEx", &clsConfig::CdkeyEx, &clsConfig::setCdkeyEx},
    {"Client", &clsConfig::Client, &clsConfig::setClient},
    {"Channel", &clsConfig::Channel, &clsConfig::setChannel},
    {"Proxy", &clsConfig::Proxy, &clsConfig::setProxy},
    {"Verbyte", &clsConfig::Verbyte, &clsConfig::setVerbyte},
};

using SwitchGetter = bool (clsOptions::*)() const;
using SwitchSetter = void (clsOptions::*)(bool);
struct Switch {
    const char* key;
    SwitchGetter get;
    SwitchSetter set;
};
const Switch kSwitches[] = {
    {"Udp", &clsOptions::Udp, &clsOptions::setUdp},
    {"Caching", &clsOptions::Caching, &clsOptions::setCaching},
    {"Spawned", &clsOptions::Spawned, &clsOptions::setSpawned},
    {"Proxied", &clsOptions::Proxied, &clsOptions::setProxied},
    {"SendPing", &clsOptions::SendPing, &clsOptions::setSendPing},
    {"ReplyPing", &clsOptions::ReplyPing, &clsOptions::setReplyPing},
    {"ResetPassword", &clsOptions::ResetPassword, &clsOptions::setResetPassword},
};

TEST_F(ConfigTest, EmptyProfileReadsTheFallbacks)
{
    writeRaw("bot.ini", "");
    for (const TextProperty& p : kTextProperties) {
        if (QByteArray(p.key) != "Client") {
            EXPECT_EQ((config.*p.get)(), QByteArray()) << p.key;
        }
    }
    EXPECT_EQ(config.Client(), QByteArray("D2DV"));
    EXPECT_EQ(config.SocksVer(), 4);
    for (const Switch& s : kSwitches)
        EXPECT_FALSE((options.*s.get)()) << s.key;
}

TEST_F(ConfigTest, EachPropertyUsesItsOwnKeyInLogin)
{
    // Values that every conversion leaves as they are, so a swapped key shows up.
    for (const TextProperty& p : kTextProperties) {
        writeRaw("bot.ini", "");
        const QByteArray value = QByteArray(p.key) == "Client" ? QByteArray("W3XP") : "v-" + QByteArray(p.key).toLower();
        (config.*p.set)(value);
        EXPECT_EQ(readRaw("bot.ini"), "[Login]\r\n" + QByteArray(p.key) + "=" + value + "\r\n");
        EXPECT_EQ((config.*p.get)(), value) << p.key;
    }
    writeRaw("bot.ini", "");
    config.setSocksVer(5);
    EXPECT_EQ(readRaw("bot.ini"), QByteArray("[Login]\r\nSocksVer=5\r\n"));
    config.setSocksVer(-3);
    EXPECT_EQ(readRaw("bot.ini"), QByteArray("[Login]\r\nSocksVer=-3\r\n"));
}

TEST_F(ConfigTest, EachSwitchUsesItsOwnKeyInOptionsAndStoresOneOrZero)
{
    for (const Switch& s : kSwitches) {
        writeRaw("bot.ini", "");
        (options.*s.set)(true);
        EXPECT_EQ(readRaw("bot.ini"), "[Options]\r\n" + QByteArray(s.key) + "=1\r\n");
        EXPECT_TRUE((options.*s.get)()) << s.key;
        for (const Switch& other : kSwitches) {
            if (other.get != s.get) {
                EXPECT_FALSE((options.*other.get)()) << other.key << " read " << s.key;
            }
        }
        (options.*s.set)(false);
        EXPECT_EQ(readRaw("bot.ini"), "[Options]\r\n" + QByteArray(s.key) + "=0\r\n");
        EXPECT_FALSE((options.*s.get)()) << s.key;
    }
}

TEST_F(ConfigTest, SwitchIsOnForAnyNonZeroNumber)
{
    const std::pair<QByteArray, bool> cases[] = {
        {"1", true}, {"-1", true}, {"2", true}, {"0.5", true}, {"&H1", true}, {" 1 ", true},
        {"0", false}, {"", false}, {"yes", false}, {"true", false}, {"0.0", false}, {"-0", false}, {"1e-400", false},
    };
    for (const auto& [text, on] : cases) {
        store("Options", "Udp", text);
        EXPECT_EQ(options.Udp(), on) << text.toStdString();
    }
}

TEST_F(ConfigTest, ClientIsUpperCasedAndUnknownCodesReadAsD2DV)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"star", "STAR"}, {"Sexp", "SEXP"}, {"w2bn", "W2BN"}, {"D2DV", "D2DV"}, {"d2xp", "D2XP"},
        {"war3", "WAR3"}, {" \"w3xp\" ", "W3XP"}, {"JSTR", "D2DV"}, {"xyz", "D2DV"}, {"", "D2DV"},
        {"STAR2", "D2DV"}, {"ST AR", "D2DV"}, {"\xF3TAR", "D2DV"},
    };
    for (const auto& [text, expected] : cases) {
        store("Login", "Client", text);
        EXPECT_EQ(config.Client(), expected) << text.toStdString();
    }
}

TEST_F(ConfigTest, SocksVerReadsFourOrFive)
{
    const std::pair<QByteArray, qint16> cases[] = {
        {"5", 5}, {"4", 4}, {"6", 4}, {"3", 4}, {"-5", 4}, {"abc", 4}, {"", 4},
        {"4.6", 5}, {"4.5", 4}, {"5.4", 5}, {"5.5", 4}, {"4.51", 5}, {"0.5e1", 5}, {"&H5", 5},
        // Out of 16 bits: never folded back into range.
        {"65541", 4}, {"-65531", 4}, {"4294967301", 4}, {"1e400", 4}, {"-1e400", 4},
    };
    for (const auto& [text, expected] : cases) {
        store("Login", "SocksVer", text);
        EXPECT_EQ(config.SocksVer(), expected) << text.toStdString();
    }
}

TEST_F(ConfigTest, NewPasswordReadsLowerCaseAndIsAdoptedAfterAChange)
{
    writeRaw("bot.ini", "[Login]\r\nPassword=Old\r\nNewPassword=S3cret\xC4X\r\nServer=s\r\n");
    EXPECT_EQ(config.NewPassword(), QByteArray("s3cret\xC4x"));

    config.adoptNewPassword();
    EXPECT_EQ(readRaw("bot.ini"), QByteArray("[Login]\r\nPassword=s3cret\xC4x\r\nServer=s\r\n"));
    EXPECT_EQ(config.Password(), QByteArray("s3cret\xC4x"));
}

// Only a change the bot asked for has a new password: without one (no line, or an empty
// one) the stored password must survive a server that says it changed it.
TEST_F(ConfigTest, WithoutANewPasswordNothingIsAdopted)
{
    for (const QByteArray& profile : {QByteArray("[Login]\r\nPassword=Old\r\nServer=s\r\n"),
                                      QByteArray("[Login]\r\nPassword=Old\r\nNewPassword=\r\n")}) {
        writeRaw("bot.ini", profile);
        config.adoptNewPassword();
        EXPECT_EQ(readRaw("bot.ini"), profile);
    }
}

TEST_F(ConfigTest, WriteFailureReachesTheReporterWithoutTheValue)
{
    QStringList reported;
    config.setFile(path("missing/bot.ini"));
    options.setFile(path("missing/bot.ini"));
    config.setWriteErrorReporter([&](const QString& error) { reported.append(error); });
    options.setWriteErrorReporter([&](const QString& error) { reported.append(error); });

    config.setPassword("hunter2");
    config.setCdkey("ABCDEFGHIJKLMNOP");
    options.setUdp(true);
    ASSERT_EQ(reported.size(), 3);
    for (const QString& error : reported) {
        EXPECT_TRUE(error.startsWith("Cannot ") && error.contains(path("missing/bot.ini"))) << error.toStdString();
        EXPECT_FALSE(error.contains("hunter2") || error.contains("ABCDEFGHIJKLMNOP")) << error.toStdString();
    }
    EXPECT_EQ(config.Password(), QByteArray());
    EXPECT_EQ(config.Client(), QByteArray("D2DV"));
    EXPECT_FALSE(options.Udp());
}

TEST_F(ConfigTest, SettingsObjectsStaySmall)
{
    // Hundreds of bots each hold one of both; they must carry the path and the two hooks of a
    // write (the reporter of a failure, the guard of a profile another process runs), no more.
    constexpr size_t hooks = sizeof(std::function<void(const QString&)>) + sizeof(std::function<QString()>);
    EXPECT_LE(sizeof(clsConfig), sizeof(void*) + sizeof(QString) + hooks);
    EXPECT_LE(sizeof(clsOptions), sizeof(void*) + sizeof(QString) + hooks);
}

} // namespace
