/*
 * Shows a profile's settings in a form, checks them while they are edited and writes them on OK.
 * The widgets hold the current values: draft() gathers them into a fresh ProfileDraft for checking
 * and saving, while m_original keeps what was read. Messages depend on m_gameFiles, found for the
 * chosen client, and on m_touched, which holds back those of fields not yet edited. An empty
 * m_file means a new profile. Construction has a fixed order: build, lay out, fill, connect, then
 * a first check.
 */
#include "frmProfile.h"

#include "ClientFacts.h"
#include "Prompter.h"
#include "modFileHandling.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtGui/QKeyEvent>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using Field = ProfileDraft::Field;

namespace {

// A row without a check of its own.
constexpr Field kNoCheck = ProfileDraft::FieldCount;

template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel* plainLabel(const char* name, const QString& text = {})
{
    auto* label = named(new QLabel(text), name);
    // Messages quote file names and typed text: never markup. They are not wrapped, so the
    // form grows to show them whole.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Widgets side by side in one row of the form, the one at index wide taking the room left.
QWidget* sideBySide(std::initializer_list<QWidget*> widgets, qsizetype wide = 0)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        layout->addWidget(widget, widget == widgets.begin()[wide] ? 1 : 0);
    return row;
}

void setProblemColour(QLabel* label, bool problem)
{
    // The normal colour is read from the application's palette, not the label's own, which may
    // still hold the red of an earlier problem.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, problem ? QColor(0xC0, 0x00, 0x00) : QApplication::palette(label).color(QPalette::WindowText));
    label->setPalette(palette);
}

} // namespace

frmProfile::frmProfile(Prompter& prompter, const QString& home, const QString& file,
    std::function<bool(const QUrl&)> openUrl, QWidget* parent)
    : QDialog(parent)
    , m_prompter(prompter)
    , m_home(home)
    , m_file(file)
    , m_openUrl(std::move(openUrl))
    , m_form(new QFormLayout)
{
    setObjectName(QStringLiteral("frmProfile"));
    const bool isNew = m_file.isEmpty();
    if (!isNew)
        m_original = ProfileDraft::Read(m_file);
    // m_title keeps the name unchanged for the captions of message boxes; only the copy given to
    // the window has the mark doubled.
    m_title = isNew ? QStringLiteral("New Profile") : QStringLiteral("Edit Profile - ") + m_original.name;
    // Qt would take "[*]" in a name for the modified mark.
    setWindowTitle(QString(m_title).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));

    BuildFields(isNew);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_form);
    layout->addStretch(1);
    layout->addLayout(BuildButtons());

    // Filled before Wire connects the signals, so putting in the stored values neither runs the
    // checks field by field nor counts as a choice of client.
    Fill(isNew ? ProfileDraft() : m_original);
    // An existing profile's problems are shown at once; a new one's as its fields are filled in.
    m_touched.fill(!isNew);
    SetTabOrder();
    Wire();
    // This makes the first check of the form, through Recheck, which needs the message labels from
    // BuildFields and the values from Fill in place.
    RefreshGameFiles();
    txtName->setFocus();
}

// findChildren sees the line edits only once the layouts have made them descendants of the dialog,
// so this runs after the layouts are set. textChanged also fires for text set by code, textEdited
// only for the user's typing; the checks therefore hang on the first and m_touched on the second.
void frmProfile::Wire()
{
    // Every change of a field checks the form again.
    for (QLineEdit* line : findChildren<QLineEdit*>())
        connect(line, &QLineEdit::textChanged, this, &frmProfile::Recheck);
    connect(cboClient, &QComboBox::currentIndexChanged, this, &frmProfile::ClientChosen);
    // The validator lets small letters through, so typed text is raised here: "1c" becomes "1C".
    // setText moves the cursor to the end, so its place is put back; it does not emit textEdited,
    // so this does not call itself.
    connect(txtVerbyte, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int cursor = txtVerbyte->cursorPosition();
        txtVerbyte->setText(text.toUpper());
        txtVerbyte->setCursorPosition(cursor);
        Touch(ProfileDraft::Verbyte);
    });
    connect(txtProxy, &QLineEdit::textEdited, this, [this] { Touch(ProfileDraft::Proxy); });
    connect(chkProxied, &QCheckBox::toggled, txtProxy, &QWidget::setEnabled);
    connect(cmdOpenFolder, &QPushButton::clicked, this, &frmProfile::cmdOpenFolder_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmProfile::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Every field that ProfileDraft checks must get a row here, as Recheck uses the message label of
// each without a null test.
void frmProfile::BuildFields(bool isNew)
{
    txtName = AddLine(QStringLiteral("Name"), "txtName", ProfileDraft::Name);
    // The name of an existing profile is fixed: saving writes back to m_file, whatever this field
    // holds.
    txtName->setReadOnly(!isNew);
    txtServer = AddLine(QStringLiteral("Server"), "txtServer", ProfileDraft::Server);

    cboClient = named(new QComboBox, "cboClient");
    // The code leads each entry, so typing a code such as STAR picks its client.
    for (const ClientFacts& facts : kClients)
        cboClient->addItem(QStringLiteral("%1 - %2").arg(QLatin1String(facts.client), QLatin1String(facts.game)), QByteArray(facts.client));
    txtVerbyte = named(new QLineEdit, "txtVerbyte");
    // Passes zero, one or two hex digits, so the field can be emptied while typing; whether the
    // result will do is left to the Verbyte check.
    txtVerbyte->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,2}")), txtVerbyte));
    txtVerbyte->setMaximumWidth(txtVerbyte->fontMetrics().horizontalAdvance(QStringLiteral("MMMM")));
    AddRow(QStringLiteral("Client"), sideBySide({cboClient, plainLabel("lblVerbyte", QStringLiteral("Version byte (hex)")), txtVerbyte}), ProfileDraft::Verbyte);

    txtUsername = AddLine(QStringLiteral("Username"), "txtUsername", ProfileDraft::Username);
    txtPassword = AddLine(QStringLiteral("Password"), "txtPassword", ProfileDraft::Password);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtCdkey = AddLine(QStringLiteral("CD-key"), "txtCdkey", ProfileDraft::Cdkey);
    txtCdkeyEx = AddLine(QStringLiteral("CD-key (expansion)"), "txtCdkeyEx", ProfileDraft::CdkeyEx);
    // The line's parent is the whole row widget made by AddRow, message label included. The form
    // hides rows by that widget, so the line itself would not do.
    rowCdkeyEx = txtCdkeyEx->parentWidget();
    txtChannel = AddLine(QStringLiteral("Home channel"), "txtChannel", ProfileDraft::Channel);

    chkProxied = named(new QCheckBox(QStringLiteral("Use a SOCKS proxy")), "chkProxied");
    txtProxy = named(new QLineEdit, "txtProxy");
    txtProxy->setPlaceholderText(QStringLiteral("192.0.2.1:1080"));
    AddRow(QStringLiteral("Proxy"), sideBySide({chkProxied, txtProxy}, 1), ProfileDraft::Proxy);

    chkQueue = named(new QCheckBox(QStringLiteral("Send chat lines through the queue that keeps to the flood rule")), "chkQueue");
    AddRow(QStringLiteral("Queue"), chkQueue, kNoCheck);
    chkReconnect = named(new QCheckBox(QStringLiteral("Come back after the server closes or a connect fails")), "chkReconnect");
    AddRow(QStringLiteral("Reconnect"), chkReconnect, kNoCheck);

    lblGameFiles = plainLabel("lblGameFiles");
    cmdOpenFolder = named(new QPushButton(QStringLiteral("Open folder")), "cmdOpenFolder");
    AddRow(QStringLiteral("Game files"), sideBySide({lblGameFiles, cmdOpenFolder}), kNoCheck);
}

QLayout* frmProfile::BuildButtons()
{
    cmdOK = named(new QPushButton(QStringLiteral("OK")), "cmdOK");
    cmdOK->setDefault(true);
    cmdCancel = named(new QPushButton(QStringLiteral("Cancel")), "cmdCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    return buttons;
}

QLineEdit* frmProfile::AddLine(const QString& label, const char* name, Field field)
{
    auto* line = named(new QLineEdit, name);
    AddRow(label, line, field);
    connect(line, &QLineEdit::textEdited, this, [this, field] { Touch(field); });
    return line;
}

// Stacks the content and, for a field with a check, a hidden red message label below it, and puts
// the stack beside its caption in the form. kNoCheck lies one past the end of m_checks, so it must
// not be used as an index.
QWidget* frmProfile::AddRow(const QString& label, QWidget* content, Field field)
{
    auto* row = new QWidget;
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(content);
    if (field != kNoCheck) {
        // Indexed by Field, so the names must stand in the enum's order; the assertion proves only
        // that their number is right.
        static const char* const names[] = {"lblCheckName", "lblCheckServer", "lblCheckVerbyte", "lblCheckUsername", "lblCheckPassword",
            "lblCheckCdkey", "lblCheckCdkeyEx", "lblCheckChannel", "lblCheckProxy"};
        static_assert(std::size(names) == ProfileDraft::FieldCount);
        QLabel* check = plainLabel(names[field]);
        setProblemColour(check, true);
        check->hide();
        layout->addWidget(check);
        m_checks[field] = check;
    }
    m_form->addRow(label, row);
    return row;
}

void frmProfile::Fill(const ProfileDraft& d)
{
    txtName->setText(d.name);
    txtServer->setText(d.server);
    {
        // The profile's own version byte stays: only a client the user picks brings its own.
        const QSignalBlocker quiet(cboClient);
        cboClient->setCurrentIndex(cboClient->findData(QByteArray(d.facts().client)));
    }
    txtVerbyte->setText(d.verbyte);
    txtUsername->setText(d.username);
    txtPassword->setText(d.password);
    txtCdkey->setText(d.cdkey);
    txtCdkeyEx->setText(d.cdkeyEx);
    txtChannel->setText(d.channel);
    chkProxied->setChecked(d.proxied);
    txtProxy->setText(d.proxy);
    // Set by hand because the check box's toggled signal is not connected yet, and would not fire
    // for a box that keeps its state.
    txtProxy->setEnabled(d.proxied);
    chkQueue->setChecked(d.queue);
    chkReconnect->setChecked(d.reconnect);
    m_form->setRowVisible(rowCdkeyEx, d.facts().cdkeyExLength != 0);
}

void frmProfile::SetTabOrder()
{
    // Hidden and disabled fields (the expansion key of a one-key client, the proxy address
    // while no proxy is used, OK while a check fails) are passed over.
    const QWidget* const order[] = {txtName, txtServer, cboClient, txtVerbyte, txtUsername, txtPassword, txtCdkey, txtCdkeyEx,
        txtChannel, chkProxied, txtProxy, chkQueue, chkReconnect, cmdOpenFolder, cmdOK, cmdCancel};
    // setTabOrder puts the second widget right after the first, so the pairs go from front to back
    // to form one chain.
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
}

ProfileDraft frmProfile::draft() const
{
    ProfileDraft d;
    d.name = txtName->text();
    d.server = txtServer->text();
    d.client = cboClient->currentData().toByteArray();
    d.verbyte = txtVerbyte->text();
    d.username = txtUsername->text();
    d.password = txtPassword->text();
    d.cdkey = txtCdkey->text();
    d.cdkeyEx = txtCdkeyEx->text();
    d.channel = txtChannel->text();
    d.proxied = chkProxied->isChecked();
    d.proxy = txtProxy->text();
    d.queue = chkQueue->isChecked();
    d.reconnect = chkReconnect->isChecked();
    return d;
}

void frmProfile::ClientChosen()
{
    // The draft already carries the new client but still the old version byte; setClient brings
    // the client's own, which then goes into the field.
    ProfileDraft d = draft();
    d.setClient(d.client);
    txtVerbyte->setText(d.verbyte);
    m_form->setRowVisible(rowCdkeyEx, d.facts().cdkeyExLength != 0);
    RefreshGameFiles();
}

void frmProfile::RefreshGameFiles()
{
    // The result is stored before Recheck runs, as Recheck counts a game-file problem against OK.
    m_gameFiles = ProfileDraft::FindGameFiles(m_home, cboClient->currentData().toByteArray());
    lblGameFiles->setText(m_gameFiles.text());
    setProblemColour(lblGameFiles, !m_gameFiles.problem().isEmpty());
    Recheck();
}

// Runs all checks without stopping at the first failure, so each message is up to date. A failure
// in an untouched field disables OK but stays unseen: an unfinished new profile can have OK greyed
// out with no red text until the user edits that field or presses Return.
void frmProfile::Recheck()
{
    const ProfileDraft d = draft();
    const bool isNew = m_file.isEmpty();
    bool pass = m_gameFiles.problem().isEmpty();
    for (int field = 0; field < ProfileDraft::FieldCount; ++field) {
        const QString message = d.check(Field(field), m_home, isNew);
        m_checks[field]->setText(message);
        m_checks[field]->setVisible(!message.isEmpty() && m_touched[field]);
        pass = pass && message.isEmpty();
    }
    cmdOK->setEnabled(pass);
}

void frmProfile::Touch(Field field)
{
    m_touched[field] = true;
    Recheck();
}

bool frmProfile::event(QEvent* event)
{
    // Back from the file browser, the game files may be there now.
    if (event->type() == QEvent::WindowActivate)
        RefreshGameFiles();
    return QDialog::event(event);
}

void frmProfile::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !cmdOK->isEnabled()) {
        // Return on a form that cannot be accepted shows what is still wrong.
        m_touched.fill(true);
        Recheck();
        return;
    }
    // With OK enabled, Return goes on to QDialog, which clicks the default button and so reaches
    // cmdOK_Click.
    QDialog::keyPressEvent(event);
}

// The folder must be there before the opener is asked; when it cannot be had, the error is shown
// and nothing opens. A missing opener and one that returns false end in the same warning.
void frmProfile::cmdOpenFolder_Click()
{
    QString error;
    if (!modFileHandling::EnsureFolder(m_gameFiles.folder, &error)) {
        m_prompter.prompt(QMessageBox::Warning, m_title, error);
        return;
    }
    // A URL, not a command line: the path reaches the opener as one argument, whatever it holds.
    if (!m_openUrl || !m_openUrl(QUrl::fromLocalFile(m_gameFiles.folder)))
        m_prompter.prompt(QMessageBox::Warning, m_title,
            QStringLiteral("No program is set up to open ") + QDir::toNativeSeparators(m_gameFiles.folder));
}

void frmProfile::cmdOK_Click()
{
    const ProfileDraft d = draft();
    const bool isNew = m_file.isEmpty();
    // Checked once more: the game files or the name's file may have changed since the last check.
    RefreshGameFiles();
    if (!d.acceptable(m_home, isNew)) {
        m_touched.fill(true);
        Recheck();
        return;
    }
    QString error;
    const QString file = isNew ? ProfileDraft::FileOf(m_home, d.name) : m_file;
    // On failure the box shows the reason and the form stays open with its input, so the user can
    // try again. Update also gets m_original, the state the edit began from.
    if (!(isNew ? d.Create(m_home, &error) : d.Update(m_file, m_original, &error))) {
        m_prompter.prompt(QMessageBox::Critical, m_title, error);
        return;
    }
    // Emitted only after the write succeeded and before the form closes, so a listener can use the
    // file at once.
    emit saved(file);
    accept();
}
