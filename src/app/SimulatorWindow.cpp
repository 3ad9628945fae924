/*
 * A separate window that drives the simulated adapter by hand: plugging and unplugging the adapter
 * and the servo, denying access, injecting a fault into the next exchange, refusing the factory
 * restore and choosing the bootloader version. Actions that change what is plugged end in Changed,
 * which refreshes the state line and runs the callback given at construction so that the host
 * processes the events they raise. The memory view follows the adapter through its memory listener
 * and, with each refresh, the bootloader's flash count. The destructor removes both listeners.
 * PlaceBesideIn chooses where the window opens beside the main window.
 */
#include "app/SimulatorWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <array>

#include "link/FamilyTable.h"

namespace servoprog::app {
namespace {

using Fault = link::SimulatedAdapter::Fault;

// Pairs a menu text with its fault; the fault box keeps the index into kFaults as item data, which
// InjectFault reads back.
struct FaultChoice {
    const char* text;
    Fault fault;
};

constexpr FaultChoice kFaults[] = {
    {"Write fails", Fault::WriteFails},
    {"Read fails", Fault::ReadFails},
    {"Read times out", Fault::ReadTimesOut},
    {"Acknowledge 0", Fault::Refused},
    {"Probe refused", Fault::ProbeRefused},
    {"Unplug during the exchange", Fault::Unplug},
    {"Garbage answer", Fault::Garbage},
};

// Room between the main window and this one.
constexpr int kGap = 12;
constexpr int kBytesPerRow = 8;  // narrow enough to sit beside the main window on a 1280-pixel screen
// Rows the memory view shows without scrolling: a 95-byte block under its title.
constexpr int kMemoryLines = 7;

// The area two rectangles share, in pixels; zero when they do not meet.
int Overlap(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : common.width() * common.height();
}

QString Hex(unsigned value, int digits)
{
    // Upper case and zero-padded: Hex(0x1f, 4) gives "001F".
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

void AppendBlock(QString& text, const QString& title, std::uint16_t address, const std::vector<std::uint8_t>& bytes)
{
    // A title line, then rows of up to kBytesPerRow bytes. Twenty bytes at 0x0100 give rows 0100,
    // 0108 and 0110, the last with four bytes.
    text += QStringLiteral("%1, %2 bytes at %3\n").arg(title).arg(bytes.size()).arg(Hex(address, 4));
    for (std::size_t row = 0; row < bytes.size(); row += kBytesPerRow) {
        // The row address is cut to 16 bits, so rows past FFFF wrap round to 0000.
        text += Hex(static_cast<std::uint16_t>(address + row), 4) + QLatin1Char(' ');
        for (std::size_t i = row; i < std::min(bytes.size(), row + kBytesPerRow); ++i)
            text += QLatin1Char(' ') + Hex(bytes[i], 2);
        text += QLatin1Char('\n');
    }
}

}  // namespace

// Tries, in order: right of the main window, left of it, then below it. Each tried place must fit
// wholly in the available area; above or below, the window is clamped into it. When none fits, the
// result is the one of three clamped places (right edge, left edge, bottom) that covers the least
// of the main window, the first on a tie. With the main window at (0, 0) sized 800 by 600, a 300
// by 400 window and a 1280 by 1024 area, right is 812 and 812 + 300 ≤ 1280, so the result is (812,
// 0).
QPoint PlaceBesideIn(const QRect& main, const QSize& size, const QRect& available)
{
    const int w = size.width();
    const int h = size.height();
    // Within the area as far as the window's size allows; its top left corner when it is larger.
    auto clampX = [&](int x) { return std::max(available.left(), std::min(x, available.right() + 1 - w)); };
    auto clampY = [&](int y) { return std::max(available.top(), std::min(y, available.bottom() + 1 - h)); };
    // Every side-by-side choice uses the main window's top, clamped so the window's bottom stays
    // inside.
    const int top = clampY(main.top());

    const int right = main.right() + 1 + kGap;
    // QRect's right() is inclusive, hence the + 1 to get the first column past the area.
    if (right + w <= available.right() + 1)
        return {right, top};
    const int left = main.left() - kGap - w;
    if (left >= available.left())
        return {left, top};
    const int below = main.bottom() + 1 + kGap;
    if (below + h <= available.bottom() + 1)
        return {clampX(main.left()), below};

    const std::array<QPoint, 3> inside{QPoint(clampX(available.right() + 1 - w), top), QPoint(clampX(available.left()), top),
        QPoint(clampX(main.left()), clampY(available.bottom() + 1 - h))};
    return *std::min_element(inside.begin(), inside.end(), [&](const QPoint& a, const QPoint& b) {
        return Overlap(QRect(a, size), main) < Overlap(QRect(b, size), main);
    });
}

SimulatorWindow::SimulatorWindow(link::SimulatedAdapter& adapter, std::function<void()> changed, QWidget* parent)
    : QWidget(parent, Qt::Window), adapter_(adapter), changed_(std::move(changed))
{
    setWindowTitle(QStringLiteral("Adapter simulator"));
    setObjectName(QStringLiteral("SimulatorWindow"));
    auto* layout = new QGridLayout(this);

    family_ = new QComboBox(this);
    family_->setObjectName(QStringLiteral("family"));
    for (int family : link::SimulatedServo::kFamilies)
        family_->addItem(QString::number(family), family);
    // The family box starts on the plugged servo's family, or on 850 when no servo is plugged.
    if (const link::SimulatedServo* servo = adapter_.Servo())
        family_->setCurrentIndex(family_->findData(servo->Family()));
    else
        family_->setCurrentIndex(family_->findData(850));

    configured_ = new QCheckBox(QStringLiteral("Adapter configured"), this);
    configured_->setObjectName(QStringLiteral("configured"));
    // The box shows whether the adapter's first configuration byte holds the configured marker.
    configured_->setChecked(adapter_.Configuration()[0] == link::SimulatedAdapter::kConfigured);
    configured_->setToolTip(QStringLiteral("The configuration the adapter holds when it is plugged in next"));

    denyAccess_ = new QCheckBox(QStringLiteral("Deny access to the adapter"), this);
    denyAccess_->setObjectName(QStringLiteral("denyAccess"));
    // This sets the adapter's claim error as soon as the box is toggled, without calling Changed.
    connect(denyAccess_, &QCheckBox::toggled, this, [this](bool deny) {
        adapter_.SetClaimError(deny ? link::ClaimError::PermissionDenied : link::ClaimError::None);
    });

    fault_ = new QComboBox(this);
    fault_->setObjectName(QStringLiteral("fault"));
    for (std::size_t i = 0; i < std::size(kFaults); ++i)
        fault_->addItem(QString::fromLatin1(kFaults[i].text), static_cast<int>(i));

    auto button = [this](const char* name, const QString& text, void (SimulatorWindow::*action)()) {
        auto* pushButton = new QPushButton(text, this);
        pushButton->setObjectName(QString::fromLatin1(name));
        connect(pushButton, &QPushButton::clicked, this, action);
        return pushButton;
    };

    refuseRestore_ = new QCheckBox(QStringLiteral("Servo refuses the factory restore"), this);
    refuseRestore_->setObjectName(QStringLiteral("refuseRestore"));
    // This reaches only a servo plugged now; PlugServo applies the box to each servo plugged
    // later.
    connect(refuseRestore_, &QCheckBox::toggled, this, [this](bool refused) {
        if (link::SimulatedServo* servo = adapter_.Servo())
            servo->SetFactoryRestoreRefused(refused);
    });

    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("state"));

    // "V0.2" is a bootloader too old to be updated.
    bootVersion_ = new QComboBox(this);
    bootVersion_->setObjectName(QStringLiteral("bootVersion"));
    bootVersion_->addItems({QStringLiteral("V1.2"), QStringLiteral("V0.2")});
    // A new version is set on the current bootloader straight away through RefreshBootloader.
    connect(bootVersion_, &QComboBox::currentTextChanged, this, [this] { RefreshBootloader(); });
    flash_ = new QLabel(this);
    flash_->setObjectName(QStringLiteral("flash"));

    memory_ = new QPlainTextEdit(this);
    memory_->setObjectName(QStringLiteral("memory"));
    memory_->setReadOnly(true);
    memory_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memory_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QFontMetrics metrics(memory_->font());
    // The frame width and the document margin, each on both sides.
    const int margins = 2 * (memory_->frameWidth() + static_cast<int>(memory_->document()->documentMargin()));
    // One row is "AAAA" and a space, plus a space and two digits per byte: 6 + 3 × 8 = 30
    // characters. Room for a vertical scroll bar is added to that.
    memory_->setMinimumWidth(metrics.horizontalAdvance(QString(6 + 3 * kBytesPerRow, QLatin1Char('0'))) + margins
        + memory_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    memory_->setFixedHeight(metrics.lineSpacing() * kMemoryLines + margins);

    layout->addWidget(button("plugAdapter", QStringLiteral("Plug adapter"), &SimulatorWindow::PlugAdapter), 0, 0);
    layout->addWidget(button("unplugAdapter", QStringLiteral("Unplug adapter"), &SimulatorWindow::UnplugAdapter), 0, 1);
    layout->addWidget(configured_, 1, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Servo family:"), this), 2, 0);
    layout->addWidget(family_, 2, 1);
    layout->addWidget(button("plugServo", QStringLiteral("Plug servo"), &SimulatorWindow::PlugServo), 3, 0);
    layout->addWidget(button("unplugServo", QStringLiteral("Unplug servo"), &SimulatorWindow::UnplugServo), 3, 1);
    layout->addWidget(denyAccess_, 4, 0, 1, 2);
    layout->addWidget(fault_, 5, 0);
    layout->addWidget(button("injectFault", QStringLiteral("At next exchange"), &SimulatorWindow::InjectFault), 5, 1);
    layout->addWidget(refuseRestore_, 6, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Bootloader:"), this), 7, 0);
    layout->addWidget(bootVersion_, 7, 1);
    layout->addWidget(flash_, 8, 0, 1, 2);
    layout->addWidget(state_, 9, 0, 1, 2);
    layout->addWidget(memory_, 10, 0, 1, 2);
    state_->setText(StateText());
    RefreshMemory();
    // Set after the first fill; from then on each change to the simulated memory replaces the
    // whole text.
    adapter_.SetMemoryListener([this] { RefreshMemory(); });
}

SimulatorWindow::~SimulatorWindow()
{
    // The listeners capture this window, so they are cleared before it goes, in case the adapter
    // outlives it.
    adapter_.SetMemoryListener({});
    if (link::SimulatedBootloader* bootloader = adapter_.Bootloader())
        bootloader->SetChangeListener({});
}

void SimulatorWindow::RefreshBootloader()
{
    link::SimulatedBootloader* bootloader = adapter_.Bootloader();
    if (bootloader == nullptr) {
        flash_->setText(QStringLiteral("Flash: no servo"));
        return;
    }
    bootloader->SetVersion(bootVersion_->currentText().toStdString());
    // Each refresh installs a new listener, replacing the last one; it captures this bootloader.
    bootloader->SetChangeListener([this, bootloader] {
        flash_->setText(QStringLiteral("Flash: %1 bytes programmed").arg(bootloader->Flash().size()));
    });
    flash_->setText(QStringLiteral("Flash: %1 bytes programmed").arg(bootloader->Flash().size()));
}

void SimulatorWindow::PlaceBeside(const QWidget& window)
{
    const QRect main = window.frameGeometry();
    // Uses the screen under the main window's centre, or the window's own screen when the centre
    // lies on none.
    QScreen* screen = QGuiApplication::screenAt(main.center());
    if (screen == nullptr)
        screen = window.screen();
    QSize size = frameGeometry().size();
    // Before it is shown, the window's frame size is guessed: the frame is taken to be the main
    // window's frame size less its client size.
    if (!isVisible()) {
        // Not shown yet: its size is still the default one and its frame unknown. The frame is
        // taken to be the main window's, or a title bar for a borderless main window.
        adjustSize();
        const QSize frame = main.size() - window.size();
        // An empty difference means a borderless main window, and then only a title bar's height
        // is added.
        size = this->size() + (frame.isEmpty() ? QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight)) : frame);
    }
    move(PlaceBesideIn(main, size, screen->availableGeometry()));
}

void SimulatorWindow::PlugAdapter()
{
    // The configuration is applied only when the adapter is unplugged, so the box sets what the
    // next plug-in brings, as its tool tip says.
    if (!adapter_.AdapterPlugged())
        adapter_.SetConfigured(configured_->isChecked());
    adapter_.PlugAdapter();
    Changed();
}

void SimulatorWindow::UnplugAdapter()
{
    adapter_.UnplugAdapter();
    Changed();
}

void SimulatorWindow::PlugServo()
{
    // Each newly plugged servo takes the refuse-restore box's state.
    adapter_.PlugServo(ChosenFamily()).SetFactoryRestoreRefused(refuseRestore_->isChecked());
    Changed();
}

void SimulatorWindow::UnplugServo()
{
    adapter_.UnplugServo();
    Changed();
}

void SimulatorWindow::InjectFault()
{
    // The fault box's item data is the index into kFaults. No Changed follows, since nothing
    // plugged changes until the exchange.
    adapter_.InjectFault(kFaults[static_cast<std::size_t>(fault_->currentData().toInt())].fault);
}

int SimulatorWindow::ChosenFamily() const
{
    return family_->currentData().toInt();
}

QString SimulatorWindow::StateText() const
{
    const QString adapter = adapter_.AdapterPlugged() ? QStringLiteral("plugged in") : QStringLiteral("unplugged");
    const link::SimulatedServo* servo = adapter_.Servo();
    const QString servoText = servo != nullptr ? QString::number(servo->Family()) : QStringLiteral("none");
    return QStringLiteral("Adapter: %1, servo: %2").arg(adapter, servoText);
}

QString SimulatorWindow::MemoryText(const link::SimulatedServo* servo)
{
    if (servo == nullptr)
        return QStringLiteral("No servo");
    const link::FamilyInfo* info = link::FindFamily(servo->Family());
    QString text;
    AppendBlock(text, QStringLiteral("Parameter block"), info->readAddress, servo->Block());
    // Family 438 also shows its identity block under the parameter block.
    if (servo->Family() == link::kFamily438)
        AppendBlock(text, QStringLiteral("Identity block"), link::kIdentityAddress438,
            servo->IdentityBlock());
    // This drops the newline after the last row.
    text.chop(1);
    return text;
}

void SimulatorWindow::RefreshMemory()
{
    memory_->setPlainText(MemoryText(adapter_.Servo()));
    // Each memory refresh also sets the chosen bootloader version again and refreshes the flash
    // line.
    RefreshBootloader();
}

void SimulatorWindow::Changed()
{
    state_->setText(StateText());
    // A window built without a callback only updates its state line.
    if (changed_)
        changed_();
}

}  // namespace servoprog::app
