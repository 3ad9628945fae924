#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>

#include "app/EditorStyle.h"
#include "app/FixedTextPictures.h"
#include "app/art/ArtworkDrawing.h"
#include "core/ShellState.h"

namespace servoprog::app {
namespace {

QImage Painted(QSize size, QColor ground, const std::function<void(QPainter&)>& paint)
{
    QImage image(size, kBackingStoreFormat);
    image.fill(ground);
    QPainter p(&image);
    paint(p);
    return image;
}

// The largest difference of one colour channel between two pictures of one size.
int LargestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

TEST(PicturesDrawnAhead, StandardPageIsKeptInRunsAndUnpacksToThePageDrawnNow)
{
    const FixedTextPicture* page = FindFixedTextPicture(PagePictureKey(true, kPageSize));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->pixels, nullptr);
    ASSERT_NE(page->runs, nullptr);
    const QImage drawnNow = Painted(kPageSize, Qt::black, [](QPainter& p) { DrawPage(p, true, kPageSize, FixedTexts()); });
    const QImage unpacked = Painted(kPageSize, Qt::black, [&](QPainter& p) { PaintPicture(p, *page, QRect(QPoint(0, 0), kPageSize)); });
    EXPECT_EQ(LargestDifference(drawnNow, unpacked), 0);
}

TEST(PicturesDrawnAhead, PartOfARunPictureUnpacksToThatPartOfTheWhole)
{
    const FixedTextPicture* page = FindFixedTextPicture(PagePictureKey(true, kPageSize));
    ASSERT_NE(page, nullptr);
    const QImage whole = Painted(kPageSize, Qt::black, [&](QPainter& p) { PaintPicture(p, *page, QRect(QPoint(0, 0), kPageSize)); });
    const struct {
        const char* description;
        QRect area;
    } parts[] = {
        {"a column through the well's left edge, more rows than a band", {3, 0, 9, 70}},
        {"the web link, starting and ending inside runs", {530, 350, 101, 53}},
        {"the command strip's right edge at the bottom", {700, 400, 60, 40}},
        {"one pixel", {392, 248, 1, 1}},
    };
    for (const auto& part : parts) {
        const QImage painted = Painted(kPageSize, Qt::magenta, [&](QPainter& p) { PaintPicture(p, *page, part.area); });
        for (int y = 0; y < kPageSize.height(); ++y) {
            for (int x = 0; x < kPageSize.width(); ++x) {
                const QRgb expected = part.area.contains(x, y) ? whole.pixel(x, y) : QColor(Qt::magenta).rgb();
                ASSERT_EQ(painted.pixel(x, y), expected) << part.description << " at " << x << "," << y;
            }
        }
    }
}

TEST(PicturesDrawnAhead, RunsAreUnpackedToTheirColours)
{
    // Two rows of three pixels: a run of 2 then 1, then a run of 3.
    const unsigned int runs[] = {2, 0xff102030u, 1, 0xffa0b0c0u, 3, 0xff010203u};
    const unsigned int rowStarts[] = {0, 2, 3};
    const FixedTextPicture picture{u"test", 0, 0, 3, 2, nullptr, runs, rowStarts, true};
    const QImage painted = Painted({3, 2}, Qt::black, [&](QPainter& p) { PaintPicture(p, picture, QRect(0, 0, 3, 2)); });
    const QRgb expected[2][3] = {{0xff102030u, 0xff102030u, 0xffa0b0c0u}, {0xff010203u, 0xff010203u, 0xff010203u}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(painted.pixel(x, y), expected[y][x]) << x << "," << y;
    }
}

TEST(PicturesDrawnAhead, InformationLabelTextIsDrawnAsTheLabelDrawsIt)
{
    const ServoInfoLabels first;
    for (const std::string& text : {first.name, first.manufacture, first.firmware}) {
        const QRect rect = InfoLabelRect(kStandardInfoBox.size(), 0);
        QLabel label(QString::fromStdString(text));
        editor_style::StyleInfoLabel(&label);
        label.resize(rect.size());
        QImage byLabel(rect.size(), kBackingStoreFormat);
        byLabel.fill(QColor(40, 30, 26));
        label.render(&byLabel, QPoint(), QRegion(), QWidget::DrawChildren);
        const QImage byArtwork = Painted(rect.size(), QColor(40, 30, 26), [&](QPainter& p) {
            DrawInfoLabelText(p, QRect(QPoint(0, 0), rect.size()), QString::fromStdString(text), kInfoLabelColour);
        });
        EXPECT_EQ(LargestDifference(byLabel, byArtwork), 0) << text;
        EXPECT_GT(LargestDifference(byArtwork, Painted(rect.size(), QColor(40, 30, 26), [](QPainter&) {})), 100)
            << text << ": drawn at all";
    }
}

}  // namespace
}  // namespace servoprog::app
