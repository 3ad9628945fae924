/*
 * Tests SimulatorWindow: where PlaceBesideIn puts the window relative to the main window within a
 * screen area, and that PlaceBeside stays on a real screen. It also checks how MemoryText lays out
 * servo memory, and how the memory view, restore refusal, bootloader version and flash label react
 * to raw reports. Those tests claim the simulated adapter's HID device and write and read reports
 * on it directly, with no transport in between.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <ostream>

#include "app/SimulatorWindow.h"
#include "core/Clock.h"
#include "link/BootProtocol.h"
#include "link/sim/SimulateOption.h"

namespace servoprog::app {
namespace {

TEST(PlaceBesideInTest, FitsBesideTheMainWindowOrElseInsideTheArea)
{
    struct Case {
        const char* description;
        QRect available;
        QRect main;
        QSize size;
        QPoint expected;
    };
    const QRect screen1280(0, 0, 1280, 1024);
    const QSize window(460, 420);
    // With a 12 pixel gap, right wins when it fits: 200 + 752 + 12 = 964, and 964 + 460 = 1424
    // exactly fits. Next comes left, 480 - 12 - 460 = 8, then below at 50 + 500 + 12 = 562. With
    // no room, the window sits against an edge, on the side that covers less. At main x 200, the
    // right edge at 820 overlaps by 132 and the left edge by 260, so right is chosen. At main x
    // 330, right overlaps by 262 and left by 130, so left is chosen.
    const Case cases[] = {
        {"room on the right: tops aligned, 12 pixels apart", QRect(0, 0, 1920, 1080), QRect(200, 200, 752, 657), window,
            QPoint(964, 200)},
        {"right edge exactly reached", QRect(0, 0, 1424, 1080), QRect(200, 200, 752, 657), window, QPoint(964, 200)},
        {"one pixel short on the right: left instead", QRect(0, 0, 1703, 1080), QRect(480, 200, 752, 657), window,
            QPoint(8, 200)},
        {"no room right, room left", screen1280, QRect(500, 100, 752, 657), window, QPoint(28, 100)},
        {"room on neither side: below, left edges aligned", screen1280, QRect(200, 50, 752, 500), window,
            QPoint(200, 562)},
        {"below, pushed back inside from the right edge", screen1280, QRect(900, 50, 300, 500), QSize(1000, 420),
            QPoint(280, 562)},
        {"nowhere beside it: against the right edge, covering the least", screen1280, QRect(200, 200, 752, 657), window,
            QPoint(820, 200)},
        {"nowhere beside it: against the left edge, covering the least", screen1280, QRect(330, 200, 752, 657), window,
            QPoint(0, 200)},
        {"nowhere beside it: at the bottom, covering the least", screen1280, QRect(100, 0, 1080, 700), QSize(1200, 400),
            QPoint(80, 624)},
        {"top lowered no further than the area's bottom allows", screen1280, QRect(100, 800, 300, 200), window,
            QPoint(412, 604)},
        {"area of a second screen below a task bar", QRect(1280, 24, 1920, 1056), QRect(1300, 10, 752, 657), window,
            QPoint(2064, 24)},
        {"larger than the area: its top left corner", screen1280, QRect(200, 200, 752, 657), QSize(1500, 1200),
            QPoint(0, 0)},
    };
    // A too-low top is pulled up to fit the area, 1024 - 420 = 604, and a top above the area is
    // pushed down to it, 10 becomes 24.
    for (const Case& c : cases)
        EXPECT_EQ(PlaceBesideIn(c.main, c.size, c.available), c.expected) << c.description;
}

TEST(SimulatorWindowTest, PlaceBesideKeepsTheWindowOnTheMainWindowsScreen)
{
    VirtualClock clock;
    auto adapter = link::MakeSimulatedController(clock, 850);
    QWidget main;
    main.setGeometry(40, 30, 500, 400);
    main.show();
    SimulatorWindow window(*adapter);
    window.PlaceBeside(main);
    // The real screen size is not known here, so the test checks only that the window lies inside
    // the main window's available area.
    const QRect available = main.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(QRect(window.pos(), window.size())))
        << window.x() << "," << window.y() << " " << window.width() << "x" << window.height() << " on "
        << available.width() << "x" << available.height();
}

TEST(SimulatorWindowTest, MemoryTextShowsEachBlockEightBytesARow)
{
    link::SimulatedServo servo438(438);
    // Each block gets a header with its name, length and hexadecimal start address. Its bytes
    // follow in rows of at most eight, each row led by its four-digit address, so 22 bytes make
    // rows of 8, 8 and 6.
    EXPECT_EQ(SimulatorWindow::MemoryText(&servo438).toStdString(),
        "Parameter block, 22 bytes at 55A7\n"
        "55A7  06 1E 1C 00 F0 2F C8 0A\n"
        "55AF  B4 B4 03 00 99 14 66 41\n"
        "55B7  4A 82 00 00 20 00\n"
        "Identity block, 13 bytes at 55AA\n"
        "55AA  44 53 34 33 38 00 00 00\n"
        "55B2  2E B4 01 02 00");
    link::SimulatedServo servo851(851);
    EXPECT_EQ(SimulatorWindow::MemoryText(&servo851).toStdString(),
        "Parameter block, 43 bytes at 0000\n"
        "0000  06 28 32 00 00 00 C8 0A\n"
        "0008  64 64 03 00 99 66 4A 14\n"
        "0010  41 82 00 00 40 00 00 00\n"
        "0018  00 00 00 00 00 00 00 0F\n"
        "0020  06 16 44 53 38 35 31 00\n"
        "0028  00 00 00");
    EXPECT_EQ(SimulatorWindow::MemoryText(nullptr).toStdString(), "No servo");
}

TEST(SimulatorWindowTest, MemoryViewFollowsWritesRestoresAndPlugging)
{
    VirtualClock clock;
    auto adapter = link::MakeSimulatedController(clock, 850);
    link::HidDevice* device = adapter->Claim(link::kAdapterVendorId, link::kAdapterProductId).device;
    SimulatorWindow window(*adapter);
    auto* memory = window.findChild<QPlainTextEdit*>(QStringLiteral("memory"));
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(memory->isReadOnly());
    auto row = [memory](int line) { return memory->document()->findBlockByNumber(line).text().toStdString(); };
    // Sends a report straight to the claimed device, with the report number put in byte 0, and
    // insists on an answer within 100 ms.
    auto exchange = [device](link::Report request) {
        link::Report answer{};
        request[0] = link::kReportNumber;
        ASSERT_EQ(device->WriteReport(request), link::HidStatus::Ok);
        ASSERT_EQ(device->ReadReport(answer, 100), link::HidStatus::Ok);
    };
    EXPECT_EQ(row(1), "0000  3B D0 0B F6 64 64 80 03");

    // Command 0xCB at address 0x0011 with length 2 writes AB CD. These bytes show at offsets 1 and
    // 2 of the 0010 row without any refresh call.
    exchange({0, 0xCB, 0x00, 0x11, 2, 0xAB, 0xCD});
    EXPECT_EQ(row(3), "0010  00 AB CD C8 12 0A 06 02") << "the write lands";
    exchange({0, 0x5A, 0, 0, 1});
    EXPECT_EQ(row(3), "0010  00 C8 C8 C8 12 0A 06 02") << "the factory block is back";

    adapter->UnplugServo();
    EXPECT_EQ(memory->toPlainText(), QStringLiteral("No servo"));
    adapter->PlugServo(438);
    EXPECT_EQ(row(0), "Parameter block, 22 bytes at 55A7");
}

// Byte 5 of the restore answer is 0x00 while refuseRestore is checked, including for a servo
// plugged in afterwards, and 0xAA once it is cleared.
TEST(SimulatorWindowTest, RefusedFactoryRestoreHoldsForEveryServoPluggedIn)
{
    VirtualClock clock;
    auto adapter = link::MakeSimulatedController(clock, 850);
    link::HidDevice* device = adapter->Claim(link::kAdapterVendorId, link::kAdapterProductId).device;
    SimulatorWindow window(*adapter);
    auto restore = [device] {
        link::Report answer{};
        EXPECT_EQ(device->WriteReport({link::kReportNumber, 0x5A, 0, 0, 1}), link::HidStatus::Ok);
        EXPECT_EQ(device->ReadReport(answer, 100), link::HidStatus::Ok);
        return answer[5];
    };
    window.findChild<QCheckBox*>(QStringLiteral("refuseRestore"))->setChecked(true);
    EXPECT_EQ(restore(), 0x00);
    window.findChild<QPushButton*>(QStringLiteral("plugServo"))->click();
    EXPECT_EQ(restore(), 0x00);
    window.findChild<QCheckBox*>(QStringLiteral("refuseRestore"))->setChecked(false);
    EXPECT_EQ(restore(), 0xAA);
}

TEST(SimulatorWindowTest, ChoosesTheBootloaderVersionAndShowsTheFlashFill)
{
    VirtualClock clock;
    auto adapter = link::MakeSimulatedController(clock, 850);
    link::HidDevice* device = adapter->Claim(link::kAdapterVendorId, link::kAdapterProductId).device;
    SimulatorWindow window(*adapter);
    auto version = [device] {
        const link::BootSettings boot;
        // The query pattern from default BootSettings is copied in from byte 3. Bytes 5 to 8 of
        // the answer are read as four characters of version text.
        link::Report query{link::kReportNumber, link::kBootQuery, 4};
        std::copy(boot.queryPattern.begin(), boot.queryPattern.end(), query.begin() + 3);
        link::Report answer{};
        EXPECT_EQ(device->WriteReport(query), link::HidStatus::Ok);
        EXPECT_EQ(device->ReadReport(answer, 100), link::HidStatus::Ok);
        return std::string(answer.begin() + 5, answer.begin() + 9);
    };
    auto* flash = window.findChild<QLabel*>(QStringLiteral("flash"));
    EXPECT_EQ(version(), "V1.2");
    EXPECT_EQ(flash->text(), QStringLiteral("Flash: 0 bytes programmed"));
    // Choosing V0.2 changes the current servo's answer and carries over to a servo plugged in
    // later. With the servo removed, the flash label shows "no servo".
    window.findChild<QComboBox*>(QStringLiteral("bootVersion"))->setCurrentText(QStringLiteral("V0.2"));
    EXPECT_EQ(version(), "V0.2");
    window.findChild<QPushButton*>(QStringLiteral("plugServo"))->click();
    EXPECT_EQ(version(), "V0.2") << "a servo plugged in later gets the chosen bootloader";
    window.findChild<QPushButton*>(QStringLiteral("unplugServo"))->click();
    EXPECT_EQ(flash->text(), QStringLiteral("Flash: no servo"));
}

}  // namespace
}  // namespace servoprog::app
