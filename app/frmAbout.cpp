/*
 * Builds a dialog with an icon beside a column of wrapped texts and a Close button below. The
 * constructor does all the work once: it makes the texts with a helper that fills the column,
 * nests the layouts, then sizes the window to the texts. Two static functions turn the build's
 * version and update address into display text and need no window.
 */
#include "frmAbout.h"

#include "AppIcon.h"

#include <QtCore/QVersionNumber>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

// The label has no parent here. The dialog becomes its parent, and so its owner, when the column
// is nested in the dialog's own layout.
QLabel* AddLabel(QVBoxLayout* layout, const QString& name, const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    // The developer kit's address comes from the build's configuration: shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Lets the user copy the developer kit's address out of the text.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    return label;
}

} // namespace

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About"));
    setMinimumWidth(420);

    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("picture"));
    picture->setPixmap(AppIcon::Icon().pixmap(64, 64));
    picture->setAlignment(Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    lblVersion = AddLabel(texts, QStringLiteral("lblVersion"), VersionText(QStringLiteral(TAVRIX_VERSION)));
    QFont bold = lblVersion->font();
    bold.setBold(true);
    lblVersion->setFont(bold);
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    texts->addWidget(line);
    AddLabel(texts, QStringLiteral("Label1"), QStringLiteral(
        "Tavrix was designed to be a plugin-oriented multi loading bot which has the ability to set each bot to be unique depending on the interface used. "));
    AddLabel(texts, QStringLiteral("Label3"), QStringLiteral(
        "The plugins are able to interact with Tavrix and are able to send packets, receive packets, receive chat events, get specific information, read and modify the bot's configuration, read and modify the bot's options, and much more."));
    AddLabel(texts, QStringLiteral("Label2"), QStringLiteral(
        "Developers interested in making plugins are encouraged to download the developer kit from: ") + DevKitLocation(QStringLiteral(TAVRIX_UPDATE_URL)));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->setObjectName(QStringLiteral("cmdClose"));
    // Close has the reject role, so the box emits rejected() and not accepted() when it is
    // pressed.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(picture);
    row->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addWidget(buttons);
    // The wrapped labels decide the height for the width.
    resize(minimumWidth(), qMax(layout->heightForWidth(minimumWidth()), layout->minimumSize().height()));
}

QString frmAbout::VersionText(const QString& version)
{
    // Parts past the second are dropped: "1.4.2" gives "Tavrix v1.4". Text without a leading
    // number gives a null version, whose parts read as 0, so "Tavrix v0.0".
    const QVersionNumber number = QVersionNumber::fromString(version);
    return QStringLiteral("Tavrix v%1.%2").arg(number.majorVersion()).arg(number.minorVersion());
}

QString frmAbout::DevKitLocation(const QString& updateUrl)
{
    // The header's path starts a line of its own, so wrapping never splits it at its slash.
    if (updateUrl.isEmpty())
        return QStringLiteral("the tavrix-dev package, whose SDK header is\ntavrix/TavrixPlugin.h");
    // Trailing slashes go first, so an address ending in "//" still gets a single slash before
    // "tavrix".
    QString base = updateUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/tavrix/devkit1.3.zip");
}
