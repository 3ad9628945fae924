#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

#include <QImage>

#include <functional>

#include "app/art/ArtworkDrawing.h"

namespace servoprog::app {

struct FixedTextPicture;

// The header band `img1`: the program's wordmark and the frame around the status log. It copies its
// picture drawn ahead at build time, or draws itself once into a picture of its own, which every
// later repaint copies. Mouse presses are handed to
// the window, which moves itself.
class HeaderPicture : public QWidget {
    Q_OBJECT
public:
    explicit HeaderPicture(QWidget* parent);
    std::function<void(QMouseEvent*)> onPress;
    std::function<void(QMouseEvent*)> onMove;
    std::function<void(QMouseEvent*)> onRelease;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const FixedTextPicture* drawn_ = nullptr;  // drawn ahead at build time
    QImage picture_;                          // or drawn here, once
};

// The background of an editor page. The standard page, the one shown at start, copies its picture
// drawn ahead at build time.
class PagePicture : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Standard, Reduced };
    PagePicture(Kind kind, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    const FixedTextPicture* drawn_ = nullptr;
};

// The column holding the command buttons, over the strip that the pages draw behind them.
class CommandStrip : public QWidget {
    Q_OBJECT
public:
    explicit CommandStrip(QWidget* parent) : QWidget(parent) {}
};

// A rounded command button with an Arial bold caption.
class CornerButton : public QAbstractButton {
    Q_OBJECT
public:
    CornerButton(const QString& caption, QWidget* parent);
    QSize sizeHint() const override { return kCornerButtonSize; }
    // Modifiers held at the last click, for the hidden Shift variants of the commands.
    Qt::KeyboardModifiers ClickModifiers() const { return clickModifiers_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    Qt::KeyboardModifiers clickModifiers_ = Qt::NoModifier;
};

// The 24 x 24 connection indicator pictures.
QPixmap IndicatorPixmap(bool connected);

}  // namespace servoprog::app
