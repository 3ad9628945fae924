/*
 * Checks pictures prepared in advance against drawing done now. The stored standard page is kept
 * as colour runs and must unpack pixel for pixel to the page drawn now, and any rectangle of it
 * paints exactly that part. A small hand-built run picture unpacks to its colours. At start, the
 * window's controls copy their prepared texts, counted through CountingTexts, and look the same as
 * when they draw themselves, while a caption with changed text falls back to drawing.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QSet>

#include <memory>

#include "ScriptedPerson.h"
#include "app/EditorStyle.h"
#include "app/EditorView.h"
#include "app/FixedTextPictures.h"
#include "app/TForm1.h"
#include "app/art/ArtworkDrawing.h"
#include "core/ShellState.h"

namespace servoprog::app {
namespace {

// Paints onto a fresh image in the backing store's format, filled with a ground colour first, so
// two paintings can be compared pixel by pixel.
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
    // b is indexed within a's bounds, so both pictures must have the same size; alpha is ignored.
    // For example, (10,20,30) against (12,20,25) gives 5.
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
    // A null pixels pointer with runs set means the page is stored only in run form.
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
        // The magenta ground marks untouched pixels: outside the area every pixel must stay
        // magenta, and inside it must match the whole page.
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
    // Each run is a count and a colour, and rowStarts gives the first run of each row plus an end.
    // Row 0 uses runs 0 to 1 (2+1 = 3 pixels), and row 1 uses run 2 (3 pixels).
    const unsigned int rowStarts[] = {0, 2, 3};
    const FixedTextPicture picture{u"test", 0, 0, 3, 2, nullptr, runs, rowStarts, true};
    const QImage painted = Painted({3, 2}, Qt::black, [&](QPainter& p) { PaintPicture(p, picture, QRect(0, 0, 3, 2)); });
    const QRgb expected[2][3] = {{0xff102030u, 0xff102030u, 0xffa0b0c0u}, {0xff010203u, 0xff010203u, 0xff010203u}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(painted.pixel(x, y), expected[y][x]) << x << "," << y;
    }
}

// Hands out the pictures and sizes drawn ahead and counts what was asked for and not found.
class CountingTexts : public PreparedControlTexts {
public:
    mutable QSet<QString> copied;
    mutable QStringList missed;

    bool Copy(QPainter& p, const QString& key) const override
    {
        const bool found = PreparedControls().Copy(p, key);
        // Each key asked for is recorded either in copied, a set that counts a repeated key once,
        // or in missed.
        found ? void(copied.insert(key)) : missed.push_back(key);
        return found;
    }
    std::optional<QSize> Size(const QString& key) const override
    {
        const auto size = PreparedControls().Size(key);
        if (!size)
            missed.push_back(key);
        return size;
    }
};

// The main window with its editor at start, as the program builds it.
struct StartWindow {
    ShellState shell;
    testing::ScriptedPerson person;
    params::EditorModel model{[] { return 0; }};
    std::unique_ptr<TForm1> form;
    std::unique_ptr<EditorView> view;

    StartWindow()
    {
        // The captions are filled before the window is built, so the controls show their start
        // texts.
        model.RunStartCaptions();
        TForm1Options options;
        options.person = &person;
        form = std::make_unique<TForm1>(shell, options);
        view = std::make_unique<EditorView>(model, form->StandardPage(), form->ReducedPage());
        form->show();
        QApplication::processEvents();
    }
    QImage Shot() const { return form->grab().toImage().convertToFormat(kBackingStoreFormat); }
};

TEST(PicturesDrawnAhead, ControlsAtStartCopyTheirTextsAndLookAsWhenTheyDrawThem)
{
    // With nothing installed, the first window draws every text itself; the counting texts serve
    // the second window, and the final reset leaves nothing installed for later tests.
    InstallPreparedControlTexts(nullptr);
    QImage drawnNow;
    {
        StartWindow window;
        drawnNow = window.Shot();
    }
    CountingTexts texts;
    InstallPreparedControlTexts(&texts);
    QImage copied;
    {
        StartWindow window;
        copied = window.Shot();
    }
    InstallPreparedControlTexts(nullptr);
    EXPECT_TRUE(texts.missed.isEmpty()) << texts.missed.join(u'\n').toStdString();
    // Five track bar captions, three level headings, the lost-signal heading, five check box texts and
    // three information labels.
    EXPECT_EQ(texts.copied.size(), 17);
    ASSERT_EQ(drawnNow.size(), copied.size());
    EXPECT_EQ(LargestDifference(drawnNow, copied), 0);
}

TEST(PicturesDrawnAhead, AControlShowingSomethingElseDrawsItself)
{
    CountingTexts texts;
    InstallPreparedControlTexts(&texts);
    {
        StartWindow window;
        auto* caption = window.form->findChild<QLabel*>(QStringLiteral("lbl2"));
        ASSERT_NE(caption, nullptr);
        // The extra character gives a caption with no prepared picture. Misses from building the
        // window are cleared first, so the single miss after the shot comes from this caption
        // drawing itself.
        caption->setText(caption->text() + QStringLiteral("0"));
        texts.missed.clear();
        window.Shot();
        EXPECT_EQ(texts.missed.size(), 1);
    }
    InstallPreparedControlTexts(nullptr);
}

}  // namespace
}  // namespace servoprog::app
