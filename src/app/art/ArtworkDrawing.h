#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

namespace servoprog::app {

namespace editor_style {
// Arial in a pixel size, or Liberation Sans or another sans-serif where Arial is missing.
QFont Arial(int pixelSize, bool bold);
}  // namespace editor_style

inline const QColor kPanelColour(35, 24, 21);
inline const QColor kLogGround(0x00, 0x00, 0x24);
inline const QColor kInfoCaptionColour(1, 159, 233);

// The fixed texts of the artwork (the wordmark, the page link, the button captions) pass through
// here, each under a key that names the text and everything drawn beneath it. The plain source
// draws them at once; the program's own source copies the ones drawn ahead at build time.
class FixedTexts {
public:
    virtual ~FixedTexts() = default;
    // Draws the text `key` that `draw` would draw with the painter's present state.
    virtual void Draw(QPainter& p, const QString& key, const std::function<void()>& draw) const
    {
        (void)p;
        (void)key;
        draw();
    }
};

// The header band `img1` of the given size: ground, wordmark and the frame around the status log.
void DrawHeader(QPainter& p, QSize size, const FixedTexts& texts);
// The size of the main window's header band, and the key under which the whole band of a size is
// drawn ahead.
inline constexpr QSize kHeaderSize(760, 245);
QString HeaderPictureKey(QSize size);

// The background of an editor page, 760 x 440: its ground and well, the web link or the reduced
// page's note, the frame and caption of the page's servo information box and the strip behind the
// command buttons, which stands over both pages. The key under which the whole standard page is
// drawn ahead.
inline constexpr QSize kPageSize(760, 440);
void DrawPage(QPainter& p, bool standard, QSize size, const FixedTexts& texts);
QString PagePictureKey(bool standard, QSize size);

// The servo information boxes of the two pages, whose frames and captions the pages draw beneath
// the boxes' labels, and their captions.
inline constexpr QRect kStandardInfoBox(392, 240, 201, 81);
inline constexpr QRect kReducedInfoBox(64, 168, 185, 81);
inline constexpr const char* kStandardInfoCaption = "  Servo Information  ";
inline constexpr const char* kReducedInfoCaption = "Servo Information";
QFont InfoBoxFont();
// Where an information box's caption lies, in the box's coordinates; the frame's top edge stops
// short of it.
QRect InfoCaptionRect(const QString& caption, const QFont& font);
inline constexpr int kInfoFrameTop = 8;

// The three labels inside an information box of the given size, one under another a pixel apart.
QRect InfoLabelRect(QSize box, int index);

// The strip behind the command buttons, in page coordinates.
inline constexpr QRect kCommandStrip(640, 7, 133, 369);

// The 24 x 24 connection indicator, on a transparent ground, and the keys of its two pictures drawn
// ahead.
void DrawIndicator(QPainter& p, bool connected);
QString IndicatorPictureKey(bool connected);
inline constexpr QSize kIndicatorSize(24, 24);

// A rounded command button in one of its states.
struct ButtonLook {
    QRect rect;
    QPoint inWindow;  // where the button lies in its window: gradients depend on it by a hair
    QString text;
    QFont font;
    bool enabled = true;
    bool hover = false;
    bool down = false;
    bool focus = false;
};
void DrawCornerButton(QPainter& p, const ButtonLook& look, const FixedTexts& texts);

// The font of the command buttons' captions, and their size.
QFont CornerButtonFont();
inline constexpr QSize kCornerButtonSize(87, 31);
// The buttons drawn ahead whole, over the command strip, in both the enabled and the disabled look,
// where the main window's command column places them: the first at kFirstCornerButton, each next
// one kCornerButtonPitch lower. A button elsewhere draws itself. The pages lie kPageTop below the
// window's top.
inline constexpr const char* kCornerButtonCaptions[] = {"Read", "Write", "Open", "Save", "UPF", "Default", "Exit"};
inline constexpr QPoint kFirstCornerButton(645, 272);
inline constexpr int kCornerButtonPitch = 48;
inline constexpr int kPageTop = 245;

// The format the header band is drawn in, and that of the windows' backing stores (offscreen and on
// a 24-bit X display), in which the pages and buttons are drawn.
inline constexpr auto kHeaderFormat = QImage::Format_RGB32;
inline constexpr auto kBackingStoreFormat = QImage::Format_RGB32;

}  // namespace servoprog::app
