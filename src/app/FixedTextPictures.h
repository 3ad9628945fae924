#pragma once

#include <span>

#include "app/art/ArtworkDrawing.h"

namespace servoprog::app {

// One fixed text of the artwork drawn ahead at build time (by make-fixed-texts): the rectangle it
// changed, with the ground beneath it, as opaque premultiplied ARGB pixels. The connection
// indicators are drawn ahead too, on a transparent ground.
struct FixedTextPicture {
    const char16_t* key;
    int x;
    int y;
    int width;
    int height;
    const unsigned int* pixels;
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

}  // namespace servoprog::app
