#include "app/FixedTextPictures.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

namespace servoprog::app {

namespace {

class PictureTexts : public FixedTexts {
public:
    void Draw(QPainter& p, const QString& key, const std::function<void()>& draw) const override
    {
        if (p.device() && p.device()->devicePixelRatio() == 1 && p.worldTransform().isIdentity()) {
            if (const FixedTextPicture* picture = FindFixedTextPicture(key)) {
                const QImage image(reinterpret_cast<const uchar*>(picture->pixels), picture->width, picture->height,
                    picture->width * 4, QImage::Format_ARGB32_Premultiplied);
                p.drawImage(QPoint(picture->x, picture->y), image);
                return;
            }
        }
        draw();
    }
};

}  // namespace

const FixedTextPicture* FindFixedTextPicture(QStringView key)
{
    for (const FixedTextPicture& picture : FixedTextPictures()) {
        if (key == QStringView(picture.key))
            return &picture;
    }
    return nullptr;
}

const FixedTexts& PreparedTexts()
{
    static const PictureTexts texts;
    return texts;
}

}  // namespace servoprog::app
