#pragma once

#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace dorvask {

// The kit's pictures by name, and the stretching that keeps a picture's ends while its middle
// grows. Main thread only (pictures are cached).
class KitImages
{
public:
    KitImages() = delete;

    // The picture of that name, with or without its extension ("buttonNormal.png",
    // "middleButton"). Never null: a name the program has no picture for gives a drawn
    // placeholder, so a missing picture shows as a marked box instead of nothing.
    static QPixmap imageNamed(const QString& name);
    // Whether the program has a picture of that name (the placeholder does not count).
    static bool hasImage(const QString& name);

    // One slice of a stretched picture: the part of the picture (in its device-independent
    // points) and where it goes.
    struct Slice
    {
        QRectF source;
        QRectF target;
    };

    // How a picture of `pictureSize` covers `target` with the caps kept. The left end is
    // `leftCap` wide, the right end what is left of the picture after the cap and one stretched
    // column; the same for the top, the one stretched row and the bottom. A cap of 0 stretches
    // the whole width (or height). Ends wider than the target shrink in proportion, so the
    // slices never overlap. Empty for an empty picture or target.
    static QList<Slice> stretchSlices(const QSizeF& pictureSize, const QRectF& target, int leftCap,
                                      int topCap);

    // Draws the picture over `target` as stretchSlices() lays it out.
    static void drawStretched(QPainter& painter, const QRectF& target, const QPixmap& picture,
                              int leftCap, int topCap);
};

} // namespace dorvask
