// Helper of the kill test: rewrites the user name of one profile through the settings store,
// for ever, printing the number of each write once it has returned. Started with the
// profile's path; goes on from the number the profile holds.

#include "ProfileWriteValue.h"
#include "clsConfig.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: profile_writer PROFILE\n");
        return 2;
    }
    clsConfig config;
    config.setFile(QString::fromLocal8Bit(argv[1]));
    config.setWriteErrorReporter([](const QString& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(1);
    });
    // The value read is cut to 255 characters; the number in front of the padding survives.
    QByteArray name = config.Username();
    qint64 n = name.mid(3, name.indexOf('x') < 0 ? -1 : name.indexOf('x') - 3).toLongLong();
    for (;;) {
        config.setUsername(ProfileWriteValue(++n));
        std::printf("%lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}
