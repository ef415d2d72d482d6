#pragma once
// Podman for the container tests, with the project's settings (dist/container/containers.conf),
// and the images the project's scripts make. The containers a test names here carry the test
// process's id, so two runs at once never meet, and are removed with the object.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

class Podman {
public:
    struct Result {
        int exitCode = -1; // -1 when the program did not start or end in time
        QByteArray output; // standard output and error, merged
        bool ok() const { return exitCode == 0; }
    };

    Podman();
    ~Podman();
    Podman(const Podman&) = delete;
    Podman& operator=(const Podman&) = delete;

    // Runs podman to its end, the event loop running meanwhile, so the test's servers go on
    // answering what the containers send.
    static Result run(const QStringList& arguments, int timeoutMs = 120000);
    // Runs a script of scripts/ the same way.
    static Result script(const QString& name, const QStringList& arguments, int timeoutMs = 1200000);
    // "tavrix-test-PID-ROLE", a container name of this process, removed at the end.
    QString container(const QString& role);
    // The base image with the packages the package file depends on and extra ones
    // (scripts/container-base, cached in the build folder); empty with the reason in why.
    static QString baseImage(const QString& deb, const QStringList& extra, QString* why);
    // Empty when a container of image starts; else what podman said.
    static QString whyNoContainer(const QString& image);
    // The host's id of the container's first process.
    static qint64 pid(const QString& container);
    // The one file of the packages this build made that matches pattern, e.g. "tavrix-headless_*.deb".
    static QString package(const QString& pattern);

private:
    QStringList m_containers;
};
