// Product codes and flags to images, product names in either byte order, and the images
// themselves.

#include "modListview.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <set>

// Checks how a client's product code and flags become an image number, how codes become names, and
// that the numbered images can be told apart. The first two tests compare the lookup functions
// with literal tables, and the last walks the numbers from 1 to IconCount. Image 0 means no image,
// which is what ProductIcon gives for an unknown code without a known flag.
TEST(ListviewTest, ProductIconByCodeThenFlagsInOrder)
{
    struct Case {
        const char* code;
        qint32 flags;
        int image;
    };
    // The order of the flag bits is not numeric. 0x0A is 0x08 and 0x02 together and gives 3, the
    // image of 0x02, so 0x02 is applied after 0x08; 0x22 gives 6, so 0x20 is applied after 0x02.
    // Codes match in one byte order and case here: "RATS" and "star" both give 0.
    const Case cases[] = {
        {"CHAT", 0, 9}, {"DRTL", 0, 10}, {"STAR", 0, 11}, {"DSHR", 0, 12}, {"SSHR", 0, 13}, {"SEXP", 0, 14},
        {"JSTR", 0, 15}, {"D2DV", 0, 16}, {"W2BN", 0, 17}, {"D2XP", 0, 18}, {"WAR3", 0, 19}, {"W3XP", 0, 20},
        {"WCRF", 0, 21}, {"WCPL", 0, 22}, {"WCGO", 0, 23}, {"WCSI", 0, 24}, {"WCBR", 0, 25}, {"WCPG", 0, 26},
        {"RATS", 0, 0}, {"star", 0, 0}, {"", 0, 0}, {"XXXX", 0, 0},
        {"STAR", 0x01, 1}, {"STAR", 0x08, 2}, {"STAR", 0x02, 3}, {"STAR", 0x04, 4}, {"STAR", 0x40, 5},
        {"STAR", 0x20, 6}, {"STAR", 0x100000, 7}, {"STAR", 0x200000, 8},
        // The last set bit in the order wins; bits without an image leave the product's.
        {"W2BN", 0x22, 6}, {"STAR", 0x0A, 3}, {"STAR", 0x09, 2}, {"STAR", 0x10, 11}, {"XXXX", 0x10, 0},
        {"STAR", qint32(0xFFFFFFFF), 8}, {"XXXX", 0x04, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modListview::ProductIcon(c.code, c.flags), c.image) << c.code << " " << c.flags;
}

TEST(ListviewTest, ProductNameInEitherByteOrder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"STAR", "StarCraft"}, {"RATS", "StarCraft"}, {"SEXP", "BroodWar"}, {"PXES", "BroodWar"},
        {"JSTR", "Japanese StarCraft"}, {"RTSJ", "Japanese StarCraft"}, {"SSHR", "StarCraft Shareware"},
        {"RHSS", "StarCraft Shareware"}, {"DRTL", "Diablo"}, {"LTRD", "Diablo"}, {"DSHR", "Diablo Shareware"},
        {"RHSD", "Diablo Shareware"}, {"D2DV", "Diablo II"}, {"VD2D", "Diablo II"}, {"D2XP", "Lord of Destruction"},
        {"PX2D", "Lord of Destruction"}, {"W2BN", "WarCraft II"}, {"NB2W", "WarCraft II"}, {"WAR3", "Reign of Chaos"},
        {"3RAW", "Reign of Chaos"}, {"W3XP", "Frozen Throne"}, {"PX3W", "Frozen Throne"}, {"CHAT", "Telnet Client"},
        {"TAHC", "Telnet Client"}, {"rats", "Unknown Client"}, {"RAT", "Unknown Client"}, {"", "Unknown Client"},
        {"WCRF", "Unknown Client"},
    };
    // Unlike ProductIcon, the name lookup takes "RATS" as well as "STAR", but it is still
    // case-sensitive and needs all four letters.
    for (const auto& [code, name] : cases)
        EXPECT_EQ(modListview::ProductName(code).toStdString(), name) << code;
    // The code is the first four characters reversed, with the rest of the text ignored; a shorter
    // text is reversed as it is.
    EXPECT_EQ(modListview::ProductCode("PXES 0 0 0"), "SEXP");
    EXPECT_EQ(modListview::ProductCode("AB"), "BA");
}

TEST(ListviewTest, EveryImageIsItsOwnSizeAndLook)
{
    // A set drops duplicates, so its final size equals IconCount only if no two images share a
    // label.
    std::set<QString> labels;
    for (int i = 1; i <= modListview::IconCount; ++i) {
        const QIcon icon = modListview::ClientIcon(i);
        ASSERT_FALSE(icon.isNull()) << i;
        // value(0) gives an invalid size when the icon has none, so that case fails the comparison
        // instead of reading past the list.
        EXPECT_EQ(icon.availableSizes().value(0), QSize(28, 14)) << i;
        // Drawn, not blank: the middle shows the image's fill.
        EXPECT_GT(icon.pixmap(28, 14).toImage().pixelColor(2, 7).alpha(), 0) << i;
        labels.insert(modListview::ClientIconLabel(i));
    }
    EXPECT_EQ(labels.size(), size_t(modListview::IconCount));
    // Numbers outside the range give a null icon: 0 is the "no image" result, and 27 is one past
    // the highest number in the product table.
    EXPECT_TRUE(modListview::ClientIcon(0).isNull());
    EXPECT_TRUE(modListview::ClientIcon(27).isNull());
}
