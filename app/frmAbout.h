#pragma once
// The About window: the program's version, what it is for, and where the developer kit is.

#include <QtWidgets/QDialog>

class QLabel;

class frmAbout final : public QDialog {
    Q_OBJECT

public:
    explicit frmAbout(QWidget* parent = nullptr);

    // "Tavrix v" with the major and minor numbers of a version text such as "1.4.2".
    static QString VersionText(const QString& version);
    // The developer kit's address on the update server; without one, the SDK's package.
    static QString DevKitLocation(const QString& updateUrl);

private:
    QLabel* lblVersion;
};
