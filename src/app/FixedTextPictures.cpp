#include "app/FixedTextPictures.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace servoprog::app {

namespace {

// Writes a run of one colour and returns the end of it. A long run is filled by copying what is
// already written, doubling it each time, which goes many pixels a step.
QRgb* FillRun(QRgb* out, unsigned int length, QRgb colour)
{
    constexpr unsigned int kByHand = 16;
    const unsigned int first = std::min(length, kByHand);
    for (unsigned int i = 0; i < first; ++i)
        out[i] = colour;
    for (unsigned int done = first; done < length;) {
        const unsigned int step = std::min(done, length - done);
        std::memcpy(out + done, out, step * sizeof(QRgb));
        done += step;
    }
    return out + length;
}

// Copies the whole picture kept under key at its place from the painter's origin; false when no
// picture is kept under it.
bool CopyPicture(QPainter& p, const QString& key)
{
    const FixedTextPicture* picture = FindFixedTextPicture(key);
    if (!picture || (!picture->pixels && !picture->runs))
        return false;
    p.save();
    p.translate(picture->x, picture->y);
    PaintPicture(p, *picture, QRect(0, 0, picture->width, picture->height));
    p.restore();
    return true;
}

class PictureTexts : public FixedTexts {
public:
    void Draw(QPainter& p, const QString& key, const std::function<void()>& draw) const override
    {
        const bool untransformed = p.device() && p.device()->devicePixelRatio() == 1 && p.worldTransform().isIdentity();
        if (!untransformed || !CopyPicture(p, key))
            draw();
    }
};

class PreparedPictures : public PreparedControlTexts {
public:
    bool Copy(QPainter& p, const QString& key) const override { return CopyPicture(p, key); }

    std::optional<QSize> Size(const QString& key) const override
    {
        const FixedTextPicture* entry = FindFixedTextPicture(key);
        if (!entry || entry->pixels || entry->runs)
            return std::nullopt;
        return QSize(entry->width, entry->height);
    }
};

}  // namespace

const PreparedControlTexts& PreparedControls()
{
    static const PreparedPictures pictures;
    return pictures;
}

const FixedTextPicture* FindFixedTextPicture(QStringView key)
{
    for (const FixedTextPicture& picture : FixedTextPictures()) {
        if (key == QStringView(picture.key))
            return &picture;
    }
    return nullptr;
}

void PaintPicture(QPainter& p, const FixedTextPicture& picture, const QRect& area)
{
    const QRect part = area & QRect(0, 0, picture.width, picture.height);
    if (part.isEmpty() || (!picture.pixels && !picture.runs))
        return;
    if (picture.pixels) {
        const QImage image(reinterpret_cast<const uchar*>(picture.pixels), picture.width, picture.height,
            picture.width * 4, picture.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        p.drawImage(part.topLeft(), image, part);
        return;
    }
    // Rows are unpacked a band at a time into a small opaque picture, which is copied as it is.
    constexpr int kBandRows = 32;
    QImage band(part.width(), std::min(kBandRows, part.height()), QImage::Format_RGB32);
    for (int top = part.top(); top <= part.bottom(); top += band.height()) {
        const int rows = std::min(band.height(), part.bottom() + 1 - top);
        for (int row = 0; row < rows; ++row) {
            const int y = top + row;
            auto* out = reinterpret_cast<QRgb*>(band.scanLine(row));
            const unsigned int* run = picture.runs + 2 * picture.rowStarts[y];
            const unsigned int* const end = picture.runs + 2 * picture.rowStarts[y + 1];
            if (part.width() == picture.width) {
                // Whole rows, the usual case: no column to leave out.
                for (; run != end; run += 2)
                    out = FillRun(out, run[0], run[1]);
                continue;
            }
            int x = 0;
            for (; run != end && x <= part.right(); run += 2) {
                const int length = static_cast<int>(run[0]);
                const int from = std::max(x, part.left());
                const int to = std::min(x + length, part.right() + 1);
                if (from < to)
                    FillRun(out + (from - part.left()), static_cast<unsigned int>(to - from), run[1]);
                x += length;
            }
        }
        p.drawImage(QPoint(part.left(), top), band, QRect(0, 0, part.width(), rows));
    }
}

const FixedTexts& PreparedTexts()
{
    static const PictureTexts texts;
    return texts;
}

}  // namespace servoprog::app
