#pragma once
// A home folder whose profiles each log on to a scripted server of their own and enter
// #Tavrix, where Alice greets them: the runner's bots in chat, for the runner's own tests.

#include "GameFiles.h"
#include "ServerScripts.h"
#include "TempHome.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

struct ChatHome {
    static constexpr const char* Password = "Pw-9f3kq-status";

    TempHome home;
    std::map<QString, std::unique_ptr<TestServer>> servers;

    ChatHome() { EXPECT_TRUE(GameFiles::Install(home.path(), "STAR")); }

    TestServer& add(const QString& name, const TempHome::Settings& options = {})
    {
        auto server = std::make_unique<TestServer>();
        ServerScripts::AcceptLogon(*server, 0);
        ServerScripts::AcceptChat(*server, "Alice", "hello " + name.toUtf8());
        home.addProfile(name, TempHome::Settings{{"Username", "Bot" + name.toUtf8()}, {"Password", Password}, {"Server", server->host().toLatin1()},
                                                 {"Client", "STAR"}, {"Verbyte", "D3"}, {"Channel", "Tavrix"}} + GameFiles::KeySettings("STAR"),
                        options);
        return *servers.emplace(name, std::move(server)).first->second;
    }

    QString path() const { return home.path(); }
};
