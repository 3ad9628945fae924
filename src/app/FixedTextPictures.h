#pragma once

#include <QRect>

#include <span>

#include "app/PreparedControlTexts.h"
#include "app/art/ArtworkDrawing.h"

class QPainter;

namespace servoprog::app {

// One fixed text of the artwork drawn ahead at build time (by make-fixed-texts): the rectangle it
// changed, with the ground beneath it, as opaque premultiplied ARGB pixels. Whole pictures (the
// header band, the standard page, the command buttons) are drawn ahead the same way, and the
// connection indicators on a transparent ground.
struct FixedTextPicture {
    const char16_t* key;
    int x;
    int y;
    int width;
    int height;
    // width * height pixels row by row, or null for a picture kept in runs. With neither pixels nor
    // runs, the entry keeps a size only (a check box's).
    const unsigned int* pixels;
    // A picture of long runs of one colour along its rows (the standard page) kept as (length,
    // colour) pairs, with the index of each row's first pair and one more at the end.
    const unsigned int* runs;
    const unsigned int* rowStarts;
    // Every pixel opaque: the picture is copied as it is, without blending.
    bool opaque;
};

// The pictures generated for this build. Beside the texts, they hold the whole header band under
// HeaderPictureKey and the whole standard page under PagePictureKey, opaque, and the indicators
// under IndicatorPictureKey.
std::span<const FixedTextPicture> FixedTextPictures();
// The picture drawn ahead under key, or null.
const FixedTextPicture* FindFixedTextPicture(QStringView key);

// Copies a fixed text's picture where one was drawn ahead for it and the painter draws at one device
// pixel a pixel without a transformation; draws the text itself otherwise.
const FixedTexts& PreparedTexts();

// The family the artwork's Arial resolved to when the pictures were drawn. The controls' texts drawn
// and measured ahead are used only where it resolves the same way, so that a control never shows
// another font's text or takes another font's width.
const char16_t* DrawnFontFamily();
// The editor controls' texts drawn and measured ahead, for InstallPreparedControlTexts.
const PreparedControlTexts& PreparedControls();

// Paints the part of a picture that area (in the picture's coordinates) covers, with the picture's
// top left at the painter's origin. The painter draws one device pixel a pixel, untransformed but
// for a translation.
void PaintPicture(QPainter& p, const FixedTextPicture& picture, const QRect& area);

}  // namespace servoprog::app
