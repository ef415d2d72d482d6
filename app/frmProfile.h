#pragma once
// The profile form: a new profile, or an existing one to edit, in fields checked as the user
// types. OK is enabled only when every check passes; the profile is then written through the
// INI writer and saved() says which file.

#include "ProfileDraft.h"

#include <QtWidgets/QDialog>

#include <array>
#include <functional>

class Prompter;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QUrl;

class frmProfile final : public QDialog {
    Q_OBJECT

public:
    // file empty: a new profile of home; else the profile file to edit. openUrl opens a folder
    // in the desktop's file browser.
    frmProfile(Prompter& prompter, const QString& home, const QString& file,
        std::function<bool(const QUrl&)> openUrl, QWidget* parent = nullptr);

    // The draft as the fields hold it now.
    ProfileDraft draft() const;

signals:
    // The profile has been written to file.
    void saved(const QString& file);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildFields(bool isNew);
    QLayout* BuildButtons();
    QLineEdit* AddLine(const QString& label, const char* name, ProfileDraft::Field field);
    QWidget* AddRow(const QString& label, QWidget* content, ProfileDraft::Field field);
    void Fill(const ProfileDraft& d);
    void SetTabOrder();
    void Wire();
    void ClientChosen();
    void RefreshGameFiles();
    void Recheck();
    void Touch(ProfileDraft::Field field);
    void cmdOpenFolder_Click();
    void cmdOK_Click();

    Prompter& m_prompter;
    QString m_home;
    QString m_file;
    QString m_title;
    std::function<bool(const QUrl&)> m_openUrl;
    ProfileDraft m_original;
    ProfileDraft::GameFiles m_gameFiles;
    // The checks are shown for fields the user changed, and for all once OK or Return was tried.
    std::array<bool, ProfileDraft::FieldCount> m_touched{};
    std::array<QLabel*, ProfileDraft::FieldCount> m_checks{};

    QFormLayout* m_form;
    QLineEdit* txtName;
    QLineEdit* txtServer;
    QComboBox* cboClient;
    QLineEdit* txtVerbyte;
    QLineEdit* txtUsername;
    QLineEdit* txtPassword;
    QLineEdit* txtCdkey;
    QLineEdit* txtCdkeyEx;
    QWidget* rowCdkeyEx;
    QLineEdit* txtChannel;
    QCheckBox* chkProxied;
    QLineEdit* txtProxy;
    QCheckBox* chkQueue;
    QCheckBox* chkReconnect;
    QLabel* lblGameFiles;
    QPushButton* cmdOpenFolder;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
};
