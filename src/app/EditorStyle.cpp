#include "app/EditorStyle.h"

#include <QAbstractItemView>
#include <QHash>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>

#include <array>
#include <cmath>
#include <functional>

#include "app/PreparedControlTexts.h"
#include "app/art/ArtworkDrawing.h"

namespace servoprog::app::editor_style {

namespace {

// Colours of the controls.
const QColor kWell(0x1b, 0x13, 0x11);         // track bar groove, check box ground
const QColor kEdge(0x5a, 0x44, 0x3b);         // frames on the page ground
const QColor kBlue(0x01, 0x9f, 0xe9);         // filled part of a track bar, checked box, list arrow
const QColor kBlueEdge(0x01, 0x7f, 0xba);     // edge of the filled part
const QColor kHoverBlue(0x4c, 0xc3, 0xff);    // edges under the mouse, edge of a checked box
const QColor kDisabledFill(0x5a, 0x50, 0x4c);  // filled part and handle edge of a disabled track bar
const QColor kHandle(0xf2, 0xef, 0xed);
const QColor kBoxEdge(0x8a, 0x74, 0x68);
const QColor kDisabledBox(0x2a, 0x21, 0x1e);
const QColor kDisabledChecked(0x4a, 0x6a, 0x7a);
const QColor kDisabledTick(0xb4, 0xc4, 0xcc);
const QColor kDisabledText(0x8a, 0x7f, 0x7a);
const QColor kEditGround(0xf4, 0xf1, 0xef);
const QColor kEditText(0x00, 0x00, 0xff);
const QColor kEditDisabledGround(0x9b, 0x92, 0x8e);
const QColor kEditDisabledText(0x26, 0x26, 0x7a);
const QColor kStepGround(0xe2, 0xdc, 0xd8);
const QColor kStepHover(0xcf, 0xe9, 0xf7);
const QColor kStepEdge(0xc2, 0xb8, 0xb3);
const QColor kStepArrowDisabled(0x6a, 0x6a, 0x9a);
const QColor kLogText(0xd7, 0xe7, 0xff);
const QColor kLogAccent(0x1f, 0x6f, 0xb2);  // log selection and scroll bar handles
const QColor kButtonTop(0x4a, 0x3a, 0x34);
const QColor kButtonBottom(0x2a, 0x1f, 0x1b);
const QColor kButtonEdge(0x6a, 0x54, 0x4a);

// Track bar: an 8-pixel groove across the middle and a 16 x 18 handle; the mouse finds the handle
// in a 15-pixel wide area whose left edge runs over the width less 15.
constexpr int kGrooveHeight = 8;
constexpr int kHandleWidth = 16;
constexpr int kHandleHeight = 18;
constexpr int kHandleTravelInset = 15;
// Check box: a 16-pixel square, 8 pixels before the text.
constexpr int kIndicator = 16;
constexpr int kIndicatorSpacing = 8;
// List: 1-pixel frame, text 8 pixels in from the sides and 2 from top and bottom, 18-pixel arrow area.
constexpr int kListArrowWidth = 18;
// Level edit: 1-pixel frame, text 4 pixels in from the sides and 1 from top and bottom, 15-pixel
// step buttons (one of it the button's left edge).
constexpr int kStepWidth = 15;
// Log scroll bars: 6 pixels thick, 2 pixels short of each end, handles at least 16 long.
constexpr int kLogBarExtent = 6;
constexpr int kLogBarInset = 2;
constexpr int kLogBarMinHandle = 16;

// A rounded box: ground and an edge of the given width inside the outer rectangle.
void RoundedBox(QPainter& p, const QRectF& outer, qreal radius, const QBrush& ground, const QColor& edge, qreal width = 1)
{
    const qreal half = width / 2;
    p.setPen(width > 0 ? QPen(edge, width) : QPen(Qt::NoPen));
    p.setBrush(ground);
    p.drawRoundedRect(outer.adjusted(half, half, -half, -half), radius - half, radius - half);
}

// Looks of the controls drawn once per size and state into a picture and copied from then on. The
// editor repeats a handful of them (every track bar's groove and handle, every check box, every
// level edit), and copying one costs a small part of drawing its antialiased rounded shapes. A look
// is drawn in coordinates whose origin is the top left of its area.
class LookCache {
public:
    void Draw(QPainter& p, const QRect& area, const QString& key, const std::function<void(QPainter&)>& draw)
    {
        const QTransform& transform = p.worldTransform();
        const bool copyable = transform.type() <= QTransform::TxTranslate && transform.dx() == std::floor(transform.dx()) &&
            transform.dy() == std::floor(transform.dy()) && p.device() && p.device()->devicePixelRatio() == 1 &&
            p.compositionMode() == QPainter::CompositionMode_SourceOver && p.opacity() == 1 && !area.isEmpty();
        if (!copyable) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(area.topLeft());
            draw(p);
            p.restore();
            return;
        }
        const QString fullKey = key + QStringLiteral(" %1x%2").arg(area.width()).arg(area.height());
        auto found = pictures_.find(fullKey);
        if (found == pictures_.end()) {
            if (pictures_.size() >= kMaxPictures)
                pictures_.clear();
            QImage picture(area.size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            {
                QPainter painter(&picture);
                painter.setRenderHint(QPainter::Antialiasing);
                draw(painter);
            }
            found = pictures_.insert(fullKey, picture);
        }
        p.drawImage(area.topLeft(), *found);
    }

private:
    static constexpr qsizetype kMaxPictures = 256;
    QHash<QString, QImage> pictures_;
};

LookCache& Looks()
{
    static LookCache cache;
    return cache;
}

QString ColourKey(const QColor& colour) { return QString::number(colour.rgba(), 16); }

// A rounded box of one colour through the look cache; its rectangle lies on whole pixels.
void CachedRoundedBox(QPainter& p, const QRect& outer, qreal radius, const QColor& ground, const QColor& edge, qreal width = 1)
{
    const QString key = QStringLiteral("box %1 %2 %3 %4").arg(radius).arg(ColourKey(ground), ColourKey(edge)).arg(width);
    Looks().Draw(p, outer, key, [&](QPainter& look) {
        RoundedBox(look, QRectF(QPointF(0, 0), QSizeF(outer.size())), radius, ground, edge, width);
    });
}

// A small solid arrow filling the box, pointing up or down.
void Arrow(QPainter& p, const QRectF& box, bool up, const QColor& colour)
{
    const QPointF points[3] = {
        {box.left(), up ? box.bottom() : box.top()},
        {box.right(), up ? box.bottom() : box.top()},
        {box.center().x(), up ? box.top() : box.bottom()},
    };
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(points, 3);
}

// The painted style of the editor's controls. Each control gets it through setStyle; everything it
// does not draw or measure itself (texts, focus frames) comes from the application's own style.
class PaintedStyle : public QProxyStyle {
public:
    explicit PaintedStyle(QStyle* base) : QProxyStyle(base) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_SliderLength:
            return kHandleTravelInset;
        case PM_SliderThickness:
        case PM_SliderControlThickness:
            return kHandleHeight;
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            return kIndicator;
        case PM_CheckBoxLabelSpacing:
            return kIndicatorSpacing;
        case PM_ScrollBarExtent:
            return kLogBarExtent;
        case PM_ScrollBarSliderMin:
            return kLogBarMinHandle;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
        const QWidget* widget) const override
    {
        switch (type) {
        case CT_CheckBox:
            return {kIndicator + kIndicatorSpacing + contents.width(), std::max(kIndicator, contents.height())};
        case CT_ScrollBar:
            return contents;
        default:
            return QProxyStyle::sizeFromContents(type, option, contents, widget);
        }
    }

    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override
    {
        const QRect r = option->rect;
        switch (element) {
        case SE_CheckBoxIndicator:
            return {r.x(), r.y() + (r.height() - kIndicator) / 2, kIndicator, kIndicator};
        case SE_CheckBoxContents:
            return r.adjusted(kIndicator + kIndicatorSpacing, 0, 0, 0);
        default:
            return QProxyStyle::subElementRect(element, option, widget);
        }
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
        const QWidget* widget) const override
    {
        const QRect r = option->rect;
        switch (control) {
        case CC_Slider:
            if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option))
                return SliderRect(*slider, sub);
            break;
        case CC_ComboBox:
            switch (sub) {
            case SC_ComboBoxFrame:
            case SC_ComboBoxListBoxPopup:
                return r;
            case SC_ComboBoxEditField:
                return r.adjusted(9, 3, -(9 + kListArrowWidth), -3);
            case SC_ComboBoxArrow:
                return {r.right() - kListArrowWidth, r.y() + 1, kListArrowWidth, r.height() - 2};
            default:
                return {};
            }
        case CC_SpinBox: {
            const int half = (r.height() - 2) / 2;
            switch (sub) {
            case SC_SpinBoxFrame:
                return r;
            case SC_SpinBoxEditField:
                return r.adjusted(5, 2, -(5 + kStepWidth), -2);
            case SC_SpinBoxUp:
                return {r.right() - kStepWidth, r.y() + 1, kStepWidth, half};
            case SC_SpinBoxDown:
                return {r.right() - kStepWidth, r.y() + 1 + half, kStepWidth, r.height() - 2 - half};
            default:
                return {};
            }
        }
        case CC_GroupBox:
            if (const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option)) {
                const QRect frame = r.adjusted(0, kInfoFrameTop, 0, 0);
                switch (sub) {
                case SC_GroupBoxFrame:
                    return frame;
                case SC_GroupBoxContents:
                    return frame.adjusted(1, 1, -1, -1);
                case SC_GroupBoxLabel:
                    return InfoCaptionRect(box->text, widget ? widget->font() : InfoBoxFont()).translated(r.topLeft());
                default:
                    return {};
                }
            }
            break;
        case CC_ScrollBar:
            if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option))
                return ScrollBarRect(*bar, sub);
            break;
        default:
            break;
        }
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
        const QWidget* widget) const override
    {
        switch (element) {
        case PE_IndicatorCheckBox:
            DrawCheckIndicator(*option, *p);
            return;
        case PE_PanelButtonCommand:
            DrawDialogButton(*option, *p);
            return;
        case PE_FrameGroupBox:
            return;
        default:
            QProxyStyle::drawPrimitive(element, option, p, widget);
        }
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* p, const QWidget* widget) const override
    {
        switch (element) {
        case CE_PushButtonBevel:
            DrawDialogButton(*option, *p);
            return;
        case CE_CheckBoxLabel:
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
                if (CopyPreparedCheckText(*button, *p, widget))
                    return;
                // The text stands one pixel into its area.
                drawItemText(p, button->rect.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                    button->palette, button->state & State_Enabled, button->text, QPalette::WindowText);
            }
            return;
        case CE_ComboBoxLabel:
            if (const auto* list = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
                const QRect field = subControlRect(CC_ComboBox, list, SC_ComboBoxEditField, widget);
                drawItemText(p, field, Qt::AlignLeft | Qt::AlignVCenter, list->palette, list->state & State_Enabled,
                    list->currentText, QPalette::Text);
            }
            return;
        default:
            QProxyStyle::drawControl(element, option, p, widget);
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* p,
        const QWidget* widget) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        switch (control) {
        case CC_Slider:
            if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option))
                DrawSlider(*slider, *p);
            break;
        case CC_ComboBox:
            DrawList(*option, *p);
            break;
        case CC_SpinBox:
            if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option))
                DrawLevelEdit(*spin, *p);
            break;
        case CC_GroupBox:
            break;  // the page beneath draws the frame and the caption
        case CC_ScrollBar:
            if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
                p->setPen(Qt::NoPen);
                p->setBrush(kLogAccent);
                p->drawRoundedRect(QRectF(ScrollBarRect(*bar, SC_ScrollBarSlider)), 3, 3);
            }
            break;
        default:
            p->restore();
            QProxyStyle::drawComplexControl(control, option, p, widget);
            return;
        }
        p->restore();
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override
    {
        switch (hint) {
        case SH_ScrollBar_ContextMenu:
            return 0;
        default:
            return QProxyStyle::styleHint(hint, option, widget, data);
        }
    }

private:
    // A check box's text as drawn ahead, where the box shows it as it was drawn.
    static bool CopyPreparedCheckText(const QStyleOptionButton& button, QPainter& p, const QWidget* widget)
    {
        const PreparedControlTexts* texts = InstalledPreparedControlTexts();
        if (!texts || !widget || p.device()->devicePixelRatio() != 1 || p.worldTransform().type() > QTransform::TxTranslate)
            return false;
        const bool enabled = button.state & State_Enabled;
        const QString key = CheckTextPictureKey(*widget, button.rect, button.text, widget->font(),
            button.palette.color(QPalette::WindowText), enabled);
        p.save();
        p.translate(button.rect.topLeft());
        const bool copied = texts->Copy(p, key);
        p.restore();
        return copied;
    }

    QRect SliderRect(const QStyleOptionSlider& slider, SubControl sub) const
    {
        const QRect r = slider.rect;
        switch (sub) {
        case SC_SliderGroove:
            return {r.x(), r.y() + (r.height() - kGrooveHeight) / 2, r.width(), kGrooveHeight};
        case SC_SliderHandle: {
            const int x = sliderPositionFromValue(slider.minimum, slider.maximum, slider.sliderPosition,
                r.width() - kHandleTravelInset, slider.upsideDown);
            return {r.x() + x, r.y() + (r.height() - kHandleHeight) / 2, kHandleTravelInset, kHandleHeight};
        }
        default:
            return {};
        }
    }

    QRect ScrollBarRect(const QStyleOptionSlider& bar, SubControl sub) const
    {
        const bool horizontal = bar.orientation == Qt::Horizontal;
        const QRect groove = horizontal ? bar.rect.adjusted(kLogBarInset, 0, -kLogBarInset, 0)
                                        : bar.rect.adjusted(0, kLogBarInset, 0, -kLogBarInset);
        const int length = horizontal ? groove.width() : groove.height();
        const qint64 range = qint64(bar.maximum) - bar.minimum;
        int handle = range + bar.pageStep > 0 ? int(qint64(length) * bar.pageStep / (range + bar.pageStep)) : length;
        handle = std::clamp(handle, std::min(kLogBarMinHandle, length), length);
        const int at = sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, length - handle, bar.upsideDown);
        const auto part = [&](int from, int size) {
            return horizontal ? QRect(groove.x() + from, groove.y(), size, groove.height())
                              : QRect(groove.x(), groove.y() + from, groove.width(), size);
        };
        switch (sub) {
        case SC_ScrollBarGroove:
            return groove;
        case SC_ScrollBarSlider:
            return part(at, handle);
        case SC_ScrollBarSubPage:
            return part(0, at);
        case SC_ScrollBarAddPage:
            return part(at + handle, length - at - handle);
        case SC_ScrollBarSubLine:
            return part(0, 0);
        case SC_ScrollBarAddLine:
            return part(length, 0);
        default:
            return {};
        }
    }

    void DrawSlider(const QStyleOptionSlider& slider, QPainter& p) const
    {
        const bool enabled = slider.state & State_Enabled;
        const QRect groove = SliderRect(slider, SC_SliderGroove);
        // The handle is drawn inside the groove's edge: it travels over the groove's inner width
        // less its own, a little shorter than the handle area the mouse finds.
        const int travel = sliderPositionFromValue(slider.minimum, slider.maximum, slider.sliderPosition,
            groove.width() - 2 - kHandleWidth, slider.upsideDown);
        const QRect handle(groove.left() + 1 + travel, SliderRect(slider, SC_SliderHandle).top(), kHandleWidth, kHandleHeight);
        CachedRoundedBox(p, groove, 3, kWell, kEdge);
        const QRect done(groove.left(), groove.top(), handle.left() + kHandleWidth / 2 - groove.left(), groove.height());
        CachedRoundedBox(p, done, 3, enabled ? kBlue : kDisabledFill, enabled ? kBlueEdge : kDisabledFill);
        const bool hover = enabled && (slider.state & State_MouseOver) && (slider.activeSubControls & SC_SliderHandle);
        const QColor edge = !enabled ? kDisabledFill : hover ? kHoverBlue : kBlue;
        CachedRoundedBox(p, handle, kHandleWidth / 2.0, hover ? QColor(Qt::white) : kHandle, edge, 2);
    }

    void DrawCheckIndicator(const QStyleOption& option, QPainter& p) const
    {
        const bool enabled = option.state & State_Enabled;
        const bool checked = option.state & State_On;
        const bool hover = enabled && (option.state & State_MouseOver);
        QColor ground = checked ? kBlue : kWell;
        QColor edge = checked || hover ? kHoverBlue : kBoxEdge;
        if (!enabled) {
            ground = checked ? kDisabledChecked : kDisabledBox;
            edge = kDisabledFill;
        }
        const QRect box(option.rect.x(), option.rect.y(), kIndicator, kIndicator);
        const QColor tickColour = enabled ? QColor(Qt::white) : kDisabledTick;
        const QString key = QStringLiteral("check %1 %2 %3").arg(ColourKey(ground), ColourKey(edge),
            checked ? ColourKey(tickColour) : QString());
        Looks().Draw(p, box, key, [&](QPainter& look) {
            RoundedBox(look, QRectF(0, 0, kIndicator, kIndicator), 3, ground, edge);
            if (checked) {
                // The tick, in white: a checked box never reads as an empty one with a blue outline.
                QPainterPath tick;
                tick.moveTo(3.5, 8.5);
                tick.lineTo(6.5, 11.5);
                tick.lineTo(12.5, 4.5);
                look.setPen(QPen(tickColour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                look.setBrush(Qt::NoBrush);
                look.drawPath(tick);
            }
        });
    }

    void DrawList(const QStyleOptionComplex& option, QPainter& p) const
    {
        const bool hover = (option.state & State_Enabled) && (option.state & State_MouseOver);
        const QColor edge = hover ? kBlue : kEdge;
        const QColor arrowColour = (option.state & State_On) ? QColor(Qt::white) : kBlue;
        // An 8 x 5 arrow in the middle of the arrow area, the odd pixel of height above it.
        const QRect area = subControlRect(CC_ComboBox, &option, SC_ComboBoxArrow, nullptr).translated(-option.rect.topLeft());
        const QRectF arrow(area.x() + area.width() / 2 - 4, area.y() + (area.height() - 4) / 2, 8, 5);
        Looks().Draw(p, option.rect, QStringLiteral("list %1 %2").arg(ColourKey(edge), ColourKey(arrowColour)),
            [&](QPainter& look) {
                RoundedBox(look, QRectF(QPointF(0, 0), QSizeF(option.rect.size())), 3, QColor(Qt::black), edge);
                Arrow(look, arrow, false, arrowColour);
            });
    }

    void DrawLevelEdit(const QStyleOptionSpinBox& spin, QPainter& p) const
    {
        const bool enabled = spin.state & State_Enabled;
        const QColor edge = enabled && (spin.state & State_HasFocus) ? kBlue : kEdge;
        struct Step {
            QRectF button;
            bool up;
            QColor ground;
        };
        std::array<Step, 2> steps;
        QString key = QStringLiteral("level %1").arg(ColourKey(edge));
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const SubControl sub = i == 0 ? SC_SpinBoxUp : SC_SpinBoxDown;
            const bool hover = enabled && (spin.state & State_MouseOver) && (spin.activeSubControls & sub);
            steps[i] = {QRectF(subControlRect(CC_SpinBox, &spin, sub, nullptr).translated(-spin.rect.topLeft())), i == 0,
                !enabled ? kEditDisabledGround : hover ? kStepHover : kStepGround};
            key += QLatin1Char(' ') + ColourKey(steps[i].ground);
        }
        // The arrows stay blue at the ends of the range; only a disabled edit greys them.
        const QColor arrowColour = enabled ? kEditText : kStepArrowDisabled;
        const QColor ground = enabled ? kEditGround : kEditDisabledGround;
        key += QLatin1Char(' ') + ColourKey(arrowColour) + QLatin1Char(' ') + ColourKey(ground);
        Looks().Draw(p, spin.rect, key, [&](QPainter& look) {
            const QRectF outer(QPointF(0, 0), QSizeF(spin.rect.size()));
            RoundedBox(look, outer, 3, ground, edge);
            // The step buttons, clipped to the inside of the frame so that they follow its round corners.
            QPainterPath inside;
            inside.addRoundedRect(outer.adjusted(1, 1, -1, -1), 2, 2);
            look.setClipPath(inside);
            for (const Step& step : steps) {
                look.fillRect(step.button, step.ground);
                look.fillRect(QRectF(step.button.left(), step.button.top(), 1, step.button.height()), kStepEdge);
                // An 8 x 4 arrow in the middle of the button right of its edge.
                const QRectF arrow(step.button.left() + 1 + (step.button.width() - 1) / 2 - 4,
                    step.button.top() + int(step.button.height() - 4) / 2, 8, 4);
                Arrow(look, arrow, step.up, arrowColour);
            }
        });
    }

    void DrawDialogButton(const QStyleOption& option, QPainter& p) const
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const bool down = option.state & (State_Sunken | State_On);
        const bool hover = (option.state & State_Enabled) && (option.state & State_MouseOver);
        const QRectF r(option.rect);
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        fill.setColorAt(0, kButtonTop);
        fill.setColorAt(1, kButtonBottom);
        RoundedBox(p, r, 8, down ? QBrush(kBlue) : QBrush(fill), hover ? kBlue : kButtonEdge);
        p.restore();
    }
};

// The list box paints itself with the painted style and its font but keeps the application's
// style and font until its drop-down list first opens: a QComboBox makes that list as soon as its
// style or font changes. The list then takes the box's font, colours and frame.
class ListBox : public QComboBox {
public:
    explicit ListBox(QWidget* parent) : QComboBox(parent), font_(Arial(13, false)) {}

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font_);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        ControlStyle()->drawComplexControl(QStyle::CC_ComboBox, &option, &p, this);
        ControlStyle()->drawControl(QStyle::CE_ComboBoxLabel, &option, &p, this);
    }

    void showPopup() override
    {
        if (!popupStyled_) {
            popupStyled_ = true;
            setFont(font_);
            view()->setStyleSheet(QStringLiteral(
                "QAbstractItemView { background: black; color: white; selection-background-color: #019fe9;"
                " border: 1px solid #5a443b; }"));
        }
        QComboBox::showPopup();
    }

private:
    QFont font_;
    bool popupStyled_ = false;
};

void SetColours(QWidget* widget, std::initializer_list<std::pair<QPalette::ColorRole, QColor>> colours,
    std::initializer_list<std::pair<QPalette::ColorRole, QColor>> disabled = {})
{
    QPalette palette = widget->palette();
    for (const auto& [role, colour] : colours)
        palette.setColor(role, colour);
    for (const auto& [role, colour] : disabled)
        palette.setColor(QPalette::Disabled, role, colour);
    widget->setPalette(palette);
}

}  // namespace

QStyle* ControlStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new PaintedStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(qApp);
    }
    return style;
}

QSlider* TrackBar(QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setStyle(ControlStyle());
    slider->setTracking(true);
    slider->setCursor(Qt::PointingHandCursor);
    return slider;
}

QLabel* Caption(QWidget* parent)
{
    auto* label = new PreparedLabel(parent);
    label->setFont(Arial(15, false));
    SetColours(label, {{QPalette::WindowText, Qt::white}});
    return label;
}

QCheckBox* CheckBox(QWidget* parent)
{
    auto* box = new QCheckBox(parent);
    box->setStyle(ControlStyle());
    box->setFont(Arial(15, false));
    box->setCursor(Qt::PointingHandCursor);
    SetColours(box, {{QPalette::WindowText, Qt::white}}, {{QPalette::WindowText, kDisabledText}});
    return box;
}

int CheckBoxWidth(QCheckBox* box)
{
    if (const PreparedControlTexts* texts = InstalledPreparedControlTexts()) {
        if (const auto size = texts->Size(CheckBoxSizeKey(box->text(), box->font())))
            return size->width();
    }
    return box->sizeHint().width();
}

QRect CheckBoxTextArea(const QRect& box)
{
    // As the common style lays out a check box: the spacing counts from the indicator's last column.
    return {box.x() + kIndicator - 1 + kIndicatorSpacing, box.y(), box.width() - kIndicator - kIndicatorSpacing, box.height()};
}

QComboBox* List(QWidget* parent)
{
    auto* list = new ListBox(parent);
    list->setEditable(false);
    list->setCursor(Qt::PointingHandCursor);
    SetColours(list,
        {{QPalette::Base, Qt::black}, {QPalette::Text, Qt::white}, {QPalette::ButtonText, Qt::white},
            {QPalette::WindowText, Qt::white}, {QPalette::Highlight, kBlue}},
        {{QPalette::Text, Qt::white}, {QPalette::ButtonText, Qt::white}, {QPalette::WindowText, Qt::white}});
    return list;
}

QDoubleSpinBox* LevelEdit(QWidget* parent, const QString& suffix)
{
    auto* edit = new QDoubleSpinBox(parent);
    // The font first, so that the text is laid out in it alone.
    edit->setFont(Arial(13, true));
    edit->setStyle(ControlStyle());
    edit->setDecimals(1);
    edit->setSuffix(suffix);
    edit->setKeyboardTracking(false);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetColours(edit, {{QPalette::Base, kEditGround}, {QPalette::Text, kEditText}},
        {{QPalette::Base, kEditDisabledGround}, {QPalette::Text, kEditDisabledText}});
    return edit;
}

void StyleInfoBox(QGroupBox* box)
{
    box->setStyle(ControlStyle());
    box->setFont(InfoBoxFont());
}

void StyleInfoLabel(QLabel* label)
{
    label->setFont(InfoBoxFont());
    SetColours(label, {{QPalette::WindowText, Qt::white}});
}

void StyleLogBox(QPlainTextEdit* box)
{
    SetColours(box, {{QPalette::Base, kLogGround}, {QPalette::Window, kLogGround}, {QPalette::Text, kLogText},
                        {QPalette::Highlight, kLogAccent}, {QPalette::HighlightedText, Qt::white}});
    // The box and its viewport paint their own ground, so that repainting the log repaints nothing
    // beneath it.
    box->setAutoFillBackground(true);
    box->viewport()->setAutoFillBackground(true);
    box->verticalScrollBar()->setStyle(ControlStyle());
    box->horizontalScrollBar()->setStyle(ControlStyle());
}

void StyleDialogButton(QPushButton* button)
{
    button->setStyle(ControlStyle());
    button->setFont(Arial(14, true));
    SetColours(button, {{QPalette::ButtonText, Qt::white}});
}

}  // namespace servoprog::app::editor_style

namespace servoprog::app {

void PreparedLabel::paintEvent(QPaintEvent* event)
{
    if (const PreparedControlTexts* texts = InstalledPreparedControlTexts(); texts && devicePixelRatioF() == 1) {
        QPainter p(this);
        if (texts->Copy(p, LabelPictureKey(*this)))
            return;
    }
    QLabel::paintEvent(event);
}

}  // namespace servoprog::app
