/*
 * Checks how the main window looks, using a bare TForm1 shown with a scripted person. The tests
 * cover that repainting the log box paints nothing under it, the log's colours, its scroll bar's
 * thickness, the placement of the information labels, and that no style sheet is set anywhere.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <memory>

#include "ScriptedPerson.h"
#include "app/TForm1.h"

namespace servoprog::app {
namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    // Returns false so the paint event still reaches the widget; the filter only counts.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class MainWindowLookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        options.person = &person;
        form = std::make_unique<TForm1>(shell, options);
        form->show();
        // Runs the events queued by show, so geometries and grabs in the tests see the laid-out
        // window.
        QApplication::processEvents();
    }

    template <typename T = QWidget>
    T* Find(const char* name) const
    {
        return form->findChild<T*>(QString::fromLatin1(name));
    }

    ShellState shell;
    testing::ScriptedPerson person;
    TForm1Options options;
    std::unique_ptr<TForm1> form;
};

TEST_F(MainWindowLookTest, RepaintingTheLogRepaintsNothingBeneathIt)
{
    auto* memo = Find<QPlainTextEdit>("Memo1");
    PaintCounter header;
    PaintCounter log;
    Find("img1")->installEventFilter(&header);
    // The filter goes on the viewport because a QPlainTextEdit paints its text there, not on its
    // frame.
    memo->viewport()->installEventFilter(&log);
    form->Log().AppendLog("Adapter plug-in!");
    memo->repaint();
    EXPECT_GT(log.paints, 0);
    // The header picture received no paint at all, so the log's repaint did not spill into it.
    EXPECT_EQ(header.paints, 0);
}

TEST_F(MainWindowLookTest, LogShowsLightTextOnItsDarkBlueGround)
{
    auto* memo = Find<QPlainTextEdit>("Memo1");
    const QImage shot = memo->grab().toImage();
    // Samples the grab near its bottom right corner.
    EXPECT_EQ(shot.pixelColor(680, 118), QColor(0x00, 0x00, 0x24)) << "ground in the bottom right corner";
    EXPECT_EQ(memo->palette().color(QPalette::Text), QColor(0xd7, 0xe7, 0xff));
    EXPECT_EQ(memo->palette().color(QPalette::Highlight), QColor(0x1f, 0x6f, 0xb2));
}

TEST_F(MainWindowLookTest, LogScrollBarIsSixPixelsThick)
{
    auto* memo = Find<QPlainTextEdit>("Memo1");
    // Thirty lines are more than the box shows, so the vertical scroll bar must appear; the
    // viewport keeps its asserted size beside it.
    for (int line = 0; line < 30; ++line)
        form->Log().AppendLog("Progress " + std::to_string(line) + "%");
    QApplication::processEvents();
    ASSERT_TRUE(memo->verticalScrollBar()->isVisible());
    EXPECT_EQ(memo->viewport()->geometry(), QRect(0, 0, 684, 124));
}

TEST_F(MainWindowLookTest, InformationBoxKeepsItsLabelsInPlace)
{
    const struct {
        const char* description;
        const char* label;
        QRect geometry;
    } rows[] = {
        {"first label: below the caption, inside the frame", "cxlblServoName", {9, 21, 185, 18}},
        {"middle label: one pixel below the first", "cxlblManuf", {9, 40, 185, 17}},
        {"last label: just above the frame's bottom", "cxlblFirm", {9, 58, 185, 18}},
    };
    // Each row carries a description, so a failure says which label moved.
    for (const auto& row : rows)
        EXPECT_EQ(Find(row.label)->geometry(), row.geometry) << row.description;
}

TEST_F(MainWindowLookTest, NoWidgetOfTheWindowCarriesAStyleSheet)
{
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    for (const QWidget* widget : form->findChildren<QWidget*>())
        EXPECT_TRUE(widget->styleSheet().isEmpty()) << widget->objectName().toStdString();
}

}  // namespace
}  // namespace servoprog::app
