#pragma once
// The rule for the pictures of buttons and lists: the colour of a picture's bottom-left pixel is
// transparent wherever it occurs, so that pictures drawn on a plain background need no alpha channel.

#include <QIcon>
#include <QImage>

// The picture in 32-bit ARGB with every pixel of its bottom-left pixel's colour made transparent.
// Done once, when a picture is taken, not at every paint. An empty picture stays empty.
QImage WithColourKeyTransparent(const QImage &image);

// A glyph of the pictures (a resource path), made transparent by that rule. A picture that is
// missing gives an empty icon, which shows nothing.
QIcon ColourKeyedGlyph(const QString &resource);
