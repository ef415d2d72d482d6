/*
 * Chooses and draws the small badge shown for a user, and names the product behind it. UserIcon
 * runs the choice: ProductCode takes the code out of the statstring, and ProductIcon turns code
 * and flags into an index. ClientIcon and ClientIconLabel then look that index up in Looks, where
 * index n stands at position n - 1 and 0 means no badge. The tables are tied together by position
 * alone, so an entry inserted or moved in one needs the matching change in the others.
 */
#include "modListview.h"

#include <QtGui/QFont>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include <algorithm>
#include <array>

namespace modListview {

namespace {

struct IconLook {
    const char* label;
    // Written as 0xRRGGBB with no alpha; QColor::fromRgb ignores alpha, so the badge is still
    // opaque.
    QRgb fill;
};

// Flags first (indexes 1 to 8), then the products in the order of their indexes 9 to 26.
constexpr std::array<IconLook, IconCount> Looks = {{
    {"BLZ", 0x1f4fd0}, // 0x01 Blizzard representative
    {"ADM", 0xd02020}, // 0x08 administrator
    {"OP", 0xe0b000},  // 0x02 channel operator
    {"SPK", 0x20a0a0}, // 0x04 speaker
    {"GST", 0x8040c0}, // 0x40 special guest
    {"SQL", 0x505050}, // 0x20 squelched
    {"PGL", 0x2f8f2f}, // 0x100000
    {"GF", 0xc05a00},  // 0x200000
    {"CHT", 0x707070}, // CHAT
    {"D1", 0x8b1a1a},  // DRTL
    {"SC", 0x2050a0},  // STAR
    {"D1S", 0xb05050}, // DSHR
    {"SCS", 0x6080b0}, // SSHR
    {"BW", 0x3a2a8a},  // SEXP
    {"SCJ", 0x2090c0}, // JSTR
    {"D2", 0x9a2010},  // D2DV
    {"W2", 0x3a7a1a},  // W2BN
    {"LOD", 0x6a0a4a}, // D2XP
    {"W3", 0x7a4a10},  // WAR3
    {"TFT", 0x105a7a}, // W3XP
    {"RF", 0x4a6a2a},  // WCRF
    {"PL", 0x6a4a8a},  // WCPL
    {"GO", 0xa08010},  // WCGO
    {"SI", 0x2a6a6a},  // WCSI
    {"BR", 0x8a5a3a},  // WCBR
    {"PG", 0x5a2a6a},  // WCPG
}};

// Same order as the product rows of Looks. WAR3 stands at position 10, so its index is 9 + 10 =
// 19, which is Looks[18], "W3".
constexpr std::array<const char*, 18> ProductCodes = {
    "CHAT", "DRTL", "STAR", "DSHR", "SSHR", "SEXP", "JSTR", "D2DV", "W2BN",
    "D2XP", "WAR3", "W3XP", "WCRF", "WCPL", "WCGO", "WCSI", "WCBR", "WCPG"};
constexpr int FirstProductIcon = 9;

// Later entries win: each set bit replaces the image chosen so far.
constexpr std::array<std::pair<qint32, int>, 8> FlagIcons = {{
    {0x01, 1}, {0x08, 2}, {0x02, 3}, {0x04, 4}, {0x40, 5}, {0x20, 6}, {0x100000, 7}, {0x200000, 8}}};

struct NamedProduct {
    const char* code;
    const char* name;
};

// Holds fewer products than ProductCodes: WCRF, for one, has a badge but no name here.
constexpr std::array<NamedProduct, 12> ProductNames = {{
    {"STAR", "StarCraft"}, {"SEXP", "BroodWar"}, {"JSTR", "Japanese StarCraft"},
    {"SSHR", "StarCraft Shareware"}, {"DRTL", "Diablo"}, {"DSHR", "Diablo Shareware"},
    {"D2DV", "Diablo II"}, {"D2XP", "Lord of Destruction"}, {"W2BN", "WarCraft II"},
    {"WAR3", "Reign of Chaos"}, {"W3XP", "Frozen Throne"}, {"CHAT", "Telnet Client"}}};

// QPixmap and QPainter need a running GUI application, so this must not be called from a static
// initialiser.
QPixmap DrawIcon(const IconLook& look)
{
    QPixmap pixmap(28, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = QColor::fromRgb(look.fill);
    painter.setPen(fill.darker(160));
    painter.setBrush(fill);
    // The half-pixel inset puts the one-pixel outline on whole pixels, inside the 28 by 14 pixmap.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 27, 13), 3, 3);
    QFont font;
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    // Lightness runs from 0 to 255 and is midway between the strongest and weakest channel:
    // 0xe0b000 gives 112, so its label is white.
    painter.setPen(fill.lightness() > 150 ? Qt::black : Qt::white);
    painter.drawText(QRect(0, 0, 28, 14), Qt::AlignCenter, QString::fromLatin1(look.label));
    return pixmap;
}

} // namespace

QIcon ClientIcon(int index)
{
    // Index 0, which ProductIcon gives for an unknown product without a listed flag, ends here as
    // a null icon.
    if (index < 1 || index > IconCount)
        return {};
    // Drawn once per program, on first use, when a GUI application exists.
    static const std::array<QIcon, IconCount> icons = [] {
        std::array<QIcon, IconCount> made;
        for (int i = 0; i < IconCount; ++i)
            made[i] = QIcon(DrawIcon(Looks[i]));
        return made;
    }();
    return icons[index - 1];
}

QString ClientIconLabel(int index)
{
    return index >= 1 && index <= IconCount ? QString::fromLatin1(Looks[index - 1].label) : QString();
}

int ProductIcon(const QByteArray& code, qint32 flags)
{
    int image = 0;
    const auto product = std::find(ProductCodes.begin(), ProductCodes.end(), code);
    if (product != ProductCodes.end())
        image = FirstProductIcon + int(product - ProductCodes.begin());
    // No break here, as the last match must win: flags 0x22 choose 3 for 0x02, then 6 for 0x20. A
    // listed flag also replaces the product's own badge.
    for (const auto& [bit, index] : FlagIcons) {
        if (flags & bit)
            image = index;
    }
    return image;
}

QString ProductName(const QByteArray& code)
{
    // The code is accepted in either byte order, so "STAR" and "RATS" both give "StarCraft".
    QByteArray reversed = code;
    std::reverse(reversed.begin(), reversed.end());
    for (const NamedProduct& p : ProductNames) {
        if (code == p.code || reversed == p.code)
            return QString::fromLatin1(p.name);
    }
    return QStringLiteral("Unknown Client");
}

QByteArray ProductCode(const QByteArray& statstring)
{
    // The statstring starts with the code backwards: "RATS 0 0" gives "STAR". One shorter than
    // four bytes yields what it has, and an empty one an empty code, which matches no product.
    QByteArray code = statstring.left(4);
    std::reverse(code.begin(), code.end());
    return code;
}

int UserIcon(const QByteArray& statstring, qint32 flags) { return ProductIcon(ProductCode(statstring), flags); }

} // namespace modListview
