#pragma once
// How the colours of a bitmap fit a car's palette, and the copy of the bitmap laid out in that
// palette. A car file's pixels index the game's fixed palette; a bitmap that an editor saved in true
// colour, or with its palette re-ordered or changed, reaches the car in other colours than it shows.
// This judges a bitmap before it is converted, and makes the copy that reaches the car as it looks.
//
// Colour distances are CIE76 (the distance in CIELAB, D65 white): equal steps of it look about
// equally large anywhere in the colour space, unlike steps of red, green and blue, and with the
// palette's 256 colours converted once, finding the nearest is a plain search of squared distances.
// About 2.3 is the smallest difference an eye tells apart side by side.

#include "BitmapFiles.h"
#include "Bytes.h"
#include "Picture.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace imagefiles {

// Why a bitmap does not reach the car as it looks.
enum class PaletteMisfit {
    None,          // 8 bits a pixel, and every entry that its pixels use holds the car's colour
    NotEightBit,   // another pixel size (PaletteFit::bitsPerPixel)
    EntriesDiffer, // 8 bits, but entries its pixels use hold other colours than the car's entries
    ColoursMissing // 8 bits, and its pixels use colours that the car's palette lacks
};

struct PaletteFit {
    PaletteMisfit misfit = PaletteMisfit::None;
    uint16_t bitsPerPixel = 0;
    // For 8 bits: the entries its pixels use whose colour differs from the car's entry.
    uint32_t differingEntries = 0;
    // What the copy changes: the pixels whose colour the car's palette lacks, each taking the
    // nearest colour it has; how many distinct colours they held; the largest distance of a change.
    uint64_t changedPixels = 0;
    uint32_t changedColours = 0;
    double largestChange = 0;

    bool Fits() const { return misfit == PaletteMisfit::None; }
};

// A bitmap judged against the car's palette and, when it does not fit, its copy: 8 bits a pixel, the
// car's palette, each pixel of the colour it had where the palette holds it (at the same entry where
// that entry holds it), else of the nearest colour the palette holds.
struct FittedBitmap {
    PaletteFit fit;
    Picture copy;         // no pixels when the bitmap fits
    SystemMemory storage; // where the copy's rows lie
};

class PaletteFitter {
public:
    // Raises ImageFileError for an empty palette: there is nothing to lay a copy out in.
    explicit PaletteFitter(std::vector<Colour> carPalette);

    const std::vector<Colour> &CarPalette() const { return palette_; }
    // Raises ImageFileError (naming `name`) for a bitmap that cannot be read.
    FittedBitmap Fit(ByteView bitmap, const std::string &name) const;
    // The same for the bitmap file at `path`, whose rows are read as they are judged.
    FittedBitmap FitFile(const std::string &path, const std::string &name) const;

    // The entry of the car's palette that holds `colour` (the first, where several do), or -1.
    int ExactIndex(Colour colour) const;
    // The entry whose colour lies nearest to `colour`, and how far (CIE76).
    std::pair<uint8_t, double> NearestIndex(Colour colour) const;

private:
    struct Lab {
        double l, a, b;
        uint8_t index;
    };
    std::vector<Colour> palette_;
    std::vector<Lab> lab_; // the palette in CIELAB, in order of lightness
    // The palette's colours by key (blue | green << 8 | red << 16), open addressing, 1024 slots.
    std::vector<uint32_t> exactKeys_;
    std::vector<uint8_t> exactIndices_;
};

// The palette of a bitmap of 8 bits a pixel or fewer; raises ImageFileError (naming `name`) for a
// bitmap that cannot be read or holds no palette.
std::vector<Colour> PaletteOfBitmap(ByteView bitmap, const std::string &name);

// The distance of two colours as the eye sees it (CIE76).
double ColourDistance(Colour a, Colour b);

// The copy as 0xFFrrggbb pixels, top row first, for looking at it. MarkedPixels shows each pixel
// whose colour differs from that of the same pixel of `bitmap` (the bitmap it was made of) in `mark`;
// raises ImageFileError for a bitmap that cannot be read or is not that bitmap.
std::vector<uint32_t> CopyPixels(const FittedBitmap &fitted);
std::vector<uint32_t> MarkedPixels(const FittedBitmap &fitted, ByteView bitmap, const std::string &name,
                                   uint32_t mark);

} // namespace imagefiles
