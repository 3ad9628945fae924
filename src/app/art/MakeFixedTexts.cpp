// Draws what the main window shows at start once, offscreen, and writes it as pictures into a C++
// source file, so that the program copies them instead of loading fonts, laying out texts and
// drawing at start-up:
// - the artwork's fixed texts, each the rectangle the text changed, taken right after the text was
//   drawn: copied over the same ground it gives the same pixels;
// - whole pictures of the header band, the standard page and the command buttons at rest;
// - the connection indicators;
// - the editor's captions, check box texts and information labels, drawn by the real controls as
//   the window builds them over the standard page, with the check boxes' sizes.
//
// Usage: make-fixed-texts OUTPUT.cpp
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "app/EditorStyle.h"
#include "app/EditorView.h"
#include "app/PreparedControlTexts.h"
#include "app/art/ArtworkDrawing.h"
#include "core/ShellState.h"
#include "params/EditorModel.h"

namespace {

using namespace servoprog::app;

struct Picture {
    Picture() = default;
    Picture(QString key_, QPoint at_, QImage image_, bool inRuns_ = false)
        : key(std::move(key_)), at(at_), image(std::move(image_)), inRuns(inRuns_)
    {
    }

    QString key;
    QPoint at;
    QImage image;  // ARGB32 premultiplied, every pixel opaque but the indicators' ground
    // Kept as runs of one colour along each row: the standard page, mostly long runs, whose pixels
    // would outweigh the rest of the program. The header band's runs are short, and unpacking them
    // would cost more than its pixels.
    bool inRuns = false;
    // A size kept without a picture: a check box's.
    std::optional<QSize> sizeOnly;
};

// Draws every text and keeps what it changed. Everything is drawn twice, over a black and over a
// white ground, in the format of the windows' backing stores; a text whose rectangle differs
// between the two reaches past the artwork's own opaque ground and is left to be drawn at run time.
class Recorder : public FixedTexts {
public:
    mutable std::vector<Picture> pictures;
    mutable std::vector<Picture> firstPass;
    bool secondPass = false;
    mutable bool failed = false;

    void Draw(QPainter& p, const QString& key, const std::function<void()>& draw) const override
    {
        auto* image = dynamic_cast<QImage*>(p.device());
        if (!image) {
            failed = true;
            draw();
            return;
        }
        const QImage before = image->copy();
        draw();
        QRect changed;
        for (int y = 0; y < image->height(); ++y) {
            const auto* now = reinterpret_cast<const QRgb*>(image->constScanLine(y));
            const auto* was = reinterpret_cast<const QRgb*>(before.constScanLine(y));
            for (int x = 0; x < image->width(); ++x) {
                if (now[x] != was[x])
                    changed |= QRect(x, y, 1, 1);
            }
        }
        if (changed.isEmpty())
            return;  // no font drew anything: the program draws this text itself
        // Kept in the painter's coordinates.
        const QPoint origin(int(p.worldTransform().dx()), int(p.worldTransform().dy()));
        Picture picture{key, changed.topLeft() - origin, image->copy(changed).convertToFormat(QImage::Format_ARGB32_Premultiplied)};
        if (!secondPass) {
            firstPass.push_back(picture);
            return;
        }
        for (const Picture& first : firstPass) {
            if (first.key == key && first.at == picture.at && first.image == picture.image)
                pictures.push_back(picture);
        }
    }
};

// A key as the text of a C++ UTF-16 string literal.
QByteArray Escaped(const QString& key)
{
    QByteArray out;
    for (const QChar c : key) {
        if (c == u'"' || c == u'\\')
            out += '\\';
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            out += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        else
            out += char(c.unicode());
    }
    return out;
}

// The editor's controls as the window shows them at start: the real controls, built as the window
// builds them on a page that draws the standard page's artwork, in a window where the page lies as
// it does in the main window. Their texts are copied from a picture of the whole window; the texts
// of check boxes without their boxes, and their sizes.
class GroundPage : public QWidget {
public:
    GroundPage(QImage picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture))
    {
        setFixedSize(kPageSize);
        move(0, kPageTop);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(QPoint(0, 0), picture_);
    }

private:
    QImage picture_;
};

// standardPage is the standard page's picture as the window shows it, drawn ahead.
void RecordControls(std::vector<Picture>& pictures, const QImage& standardPage)
{
    QWidget window;
    window.setFixedSize(kPageSize.width(), kPageTop + kPageSize.height());
    GroundPage standard(standardPage, &window);
    GroundPage reduced(standardPage, &window);
    reduced.hide();
    servoprog::params::EditorModel model([] { return 0; });
    model.RunStartCaptions();
    const EditorView view(model, &standard, &reduced);
    auto* box = new QGroupBox(QString::fromLatin1(kStandardInfoCaption), &standard);
    box->setGeometry(kStandardInfoBox);
    editor_style::StyleInfoBox(box);
    const servoprog::ServoInfoLabels first;
    const std::string labelTexts[] = {first.name, first.manufacture, first.firmware};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromStdString(labelTexts[i]), box);
        editor_style::StyleInfoLabel(label);
        label->setGeometry(InfoLabelRect(kStandardInfoBox.size(), i));
    }
    window.show();
    QCoreApplication::processEvents();
    for (QWidget* widget : window.findChildren<QWidget*>())
        widget->clearFocus();
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    for (const QLabel* label : standard.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        pictures.push_back({LabelPictureKey(*label), QPoint(0, 0), shot.copy(QRect(label->mapTo(&window, QPoint(0, 0)), label->size()))});
    }
    // The sizes of every check box, those of the reduced page too: the window measures them all
    // as it starts.
    for (QCheckBox* check : window.findChildren<QCheckBox*>()) {
        Picture size;
        size.key = CheckBoxSizeKey(check->text(), check->font());
        size.sizeOnly = check->sizeHint();
        pictures.push_back(size);
    }
    for (QCheckBox* check : standard.findChildren<QCheckBox*>()) {
        if (!check->isVisible())
            continue;
        const QRect area = editor_style::CheckBoxTextArea(check->rect());
        const QPalette::ColorGroup group = check->isEnabled() ? QPalette::Active : QPalette::Disabled;
        pictures.push_back({CheckTextPictureKey(*check, area, check->text(), check->font(),
                                check->palette().color(group, QPalette::WindowText), check->isEnabled()),
            QPoint(0, 0), shot.copy(QRect(check->mapTo(&window, area.topLeft()), area.size()))});
    }
}

bool Opaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

void AppendNumbers(QByteArray& out, const std::vector<unsigned int>& numbers)
{
    for (std::size_t n = 0; n < numbers.size(); ++n) {
        out += (n % 8 == 0) ? "\n    " : " ";
        out += "0x" + QByteArray::number(numbers[n], 16) + "u,";
    }
}

QByteArray Source(const std::vector<Picture>& pictures)
{
    QByteArray out;
    out += "// Generated by make-fixed-texts: the fixed texts of the artwork, drawn ahead.\n";
    out += "#include \"app/FixedTextPictures.h\"\n\n";
    out += "namespace servoprog::app {\nnamespace {\n\n";
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const QImage& image = pictures[i].image;
        const QByteArray index = QByteArray::number(qulonglong(i));
        if (pictures[i].sizeOnly)
            continue;
        if (!pictures[i].inRuns) {
            std::vector<unsigned int> pixels;
            for (int y = 0; y < image.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                pixels.insert(pixels.end(), line, line + image.width());
            }
            out += "const unsigned int kPixels" + index + "[] = {";
            AppendNumbers(out, pixels);
            out += "\n};\n\n";
            continue;
        }
        std::vector<unsigned int> runs;
        std::vector<unsigned int> rowStarts;
        for (int y = 0; y < image.height(); ++y) {
            rowStarts.push_back(static_cast<unsigned int>(runs.size() / 2));
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width();) {
                int length = 1;
                while (x + length < image.width() && line[x + length] == line[x])
                    ++length;
                runs.push_back(static_cast<unsigned int>(length));
                runs.push_back(line[x]);
                x += length;
            }
        }
        rowStarts.push_back(static_cast<unsigned int>(runs.size() / 2));
        out += "const unsigned int kRuns" + index + "[] = {";
        AppendNumbers(out, runs);
        out += "\n};\n\nconst unsigned int kRowStarts" + index + "[] = {";
        AppendNumbers(out, rowStarts);
        out += "\n};\n\n";
    }
    out += "const FixedTextPicture kPictures[] = {\n";
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Picture& picture = pictures[i];
        const QByteArray index = QByteArray::number(qulonglong(i));
        if (picture.sizeOnly) {
            out += "    {u\"" + Escaped(picture.key) + "\", 0, 0, " + QByteArray::number(picture.sizeOnly->width()) + ", "
                + QByteArray::number(picture.sizeOnly->height()) + ", nullptr, nullptr, nullptr, true},\n";
            continue;
        }
        out += "    {u\"" + Escaped(picture.key) + "\", " + QByteArray::number(picture.at.x()) + ", "
            + QByteArray::number(picture.at.y()) + ", " + QByteArray::number(picture.image.width()) + ", "
            + QByteArray::number(picture.image.height()) + ", "
            + (picture.inRuns ? "nullptr, kRuns" + index + ", kRowStarts" + index : "kPixels" + index + ", nullptr, nullptr")
            + (picture.image.hasAlphaChannel() && !Opaque(picture.image) ? ", false" : ", true") + "},\n";
    }
    if (pictures.empty())
        out += "    {u\"\", 0, 0, 0, 0, nullptr, nullptr, nullptr, true},\n";
    out += "};\n\n}  // namespace\n\n";
    out += "const char16_t* DrawnFontFamily()\n{\n    return u\"" + Escaped(QFontInfo(editor_style::Arial(13, false)).family())
        + "\";\n}\n\n";
    out += "std::span<const FixedTextPicture> FixedTextPictures()\n{\n    return {kPictures, "
        + QByteArray::number(qulonglong(pictures.size())) + "};\n}\n\n}  // namespace servoprog::app\n";
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fixed-texts OUTPUT.cpp\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    Recorder recorder;
    QImage firstHeader;
    QImage firstStandardPage;
    for (const QColor ground : {QColor(Qt::black), QColor(Qt::white)}) {
        {
            QImage header(kHeaderSize, kHeaderFormat);
            header.fill(ground);
            {
                QPainter p(&header);
                DrawHeader(p, header.size(), recorder);
            }
            // The whole band too, which covers its ground: the program copies it instead of drawing
            // its gradients, lines and servo.
            if (!recorder.secondPass)
                firstHeader = header;
            else if (header == firstHeader)
                recorder.pictures.push_back({HeaderPictureKey(kHeaderSize), QPoint(0, 0),
                    header.convertToFormat(QImage::Format_ARGB32_Premultiplied)});
        }
        for (bool standard : {true, false}) {
            QImage page(kPageSize, kBackingStoreFormat);
            page.fill(ground);
            {
                QPainter p(&page);
                DrawPage(p, standard, page.size(), recorder);
            }
            // The whole standard page too, the one the window shows at start.
            if (!standard)
                continue;
            if (!recorder.secondPass)
                firstStandardPage = page;
            else if (page == firstStandardPage)
                recorder.pictures.push_back({PagePictureKey(true, kPageSize), QPoint(0, 0),
                    page.convertToFormat(QImage::Format_ARGB32_Premultiplied), true});
        }
        // The command buttons over the standard page, as the main window shows them.
        QImage pageGround(kPageSize, kBackingStoreFormat);
        {
            QPainter p(&pageGround);
            DrawPage(p, true, pageGround.size(), FixedTexts());
        }
        QPoint at = kFirstCornerButton;
        for (const char* caption : kCornerButtonCaptions) {
            for (bool enabled : {true, false}) {
                QImage window(at.x() + kCornerButtonSize.width(), at.y() + kCornerButtonSize.height(), kBackingStoreFormat);
                window.fill(ground);
                QPainter p(&window);
                p.drawImage(QPoint(0, kPageTop), pageGround);
                p.translate(at);
                ButtonLook look;
                look.rect = QRect(QPoint(0, 0), kCornerButtonSize);
                look.inWindow = at;
                look.text = QString::fromLatin1(caption);
                look.font = CornerButtonFont();
                look.enabled = enabled;
                DrawCornerButton(p, look, recorder);
            }
            at.ry() += kCornerButtonPitch;
        }
        recorder.secondPass = true;
    }
    RecordControls(recorder.pictures, firstStandardPage);
    // The connection indicators, on their transparent ground.
    for (bool connected : {true, false}) {
        QImage indicator(kIndicatorSize, QImage::Format_ARGB32_Premultiplied);
        indicator.fill(Qt::transparent);
        {
            QPainter p(&indicator);
            DrawIndicator(p, connected);
        }
        recorder.pictures.push_back({IndicatorPictureKey(connected), QPoint(0, 0), indicator});
    }
    if (recorder.failed) {
        std::fprintf(stderr, "make-fixed-texts: a text was not drawn on a picture\n");
        return 1;
    }

    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(Source(recorder.pictures)) < 0 || !file.commit()) {
        std::fprintf(stderr, "make-fixed-texts: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
