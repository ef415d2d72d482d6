#pragma once

#include "TestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>


// A temporary folder for real profile files, with raw access to their bytes.
class SettingsTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    void writeRaw(const QString& name, const QByteArray& bytes) const { writeFile(path(name), bytes); }
    QByteArray readRaw(const QString& name) const { return readFile(path(name)); }

    static int mode(const QString& fullPath) { return fileMode(fullPath); }

    QTemporaryDir m_dir;
};
