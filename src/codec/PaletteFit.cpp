#include "PaletteFit.h"

#include "BmpFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace imagefiles {

namespace {

constexpr uint32_t kNoKey = 0xFFFFFFFFu; // no 24-bit colour has this key
constexpr int kExactSlotBits = 10;       // 1024 slots: at most a quarter full with 256 colours

uint32_t KeyOf(Colour colour)
{
    return colour.blue | (uint32_t(colour.green) << 8) | (uint32_t(colour.red) << 16);
}

uint32_t KeyAt(const uint8_t *pixel)
{
    return pixel[0] | (uint32_t(pixel[1]) << 8) | (uint32_t(pixel[2]) << 16);
}

Colour ColourOf(uint32_t key)
{
    return Colour{uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16)};
}

// Spreads the keys over a table of 2^bits slots (Fibonacci hashing).
uint32_t FirstSlot(uint32_t key, int bits)
{
    return (key * 2654435761u) >> (32 - bits);
}

// An sRGB channel value as linear light, worked out once for every byte value.
const std::array<double, 256> &LinearLight()
{
    static const std::array<double, 256> table = [] {
        std::array<double, 256> linear{};
        for (size_t i = 0; i < linear.size(); ++i) {
            const double value = double(i) / 255.0;
            linear[i] = value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        }
        return linear;
    }();
    return table;
}

double LabCurve(double t)
{
    constexpr double delta = 6.0 / 29.0;
    return t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29.0;
}

struct LabColour {
    double l, a, b;
};

// sRGB to CIE XYZ to CIELAB, with the D65 white of sRGB.
LabColour ToLab(Colour colour)
{
    const std::array<double, 256> &linear = LinearLight();
    const double r = linear[colour.red];
    const double g = linear[colour.green];
    const double b = linear[colour.blue];
    const double x = LabCurve((0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047);
    const double y = LabCurve(0.2126729 * r + 0.7151522 * g + 0.0721750 * b);
    const double z = LabCurve((0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883);
    return LabColour{116 * y - 16, 500 * (x - y), 200 * (y - z)};
}

// The entry found for each colour met, so that a colour is looked up once however many pixels hold
// it: the palette's own entry for a colour it holds, else the nearest, which changes the colour.
// Counts the colours that change and keeps the largest distance. Open addressing, grown whenever
// it is half full.
class ColourCache {
public:
    static constexpr uint16_t kChanges = 0x100; // beside the entry: the colour changes

    explicit ColourCache(const PaletteFitter &fitter) : fitter_(fitter) { Resize(12); }

    // The entry for the colour `key`, with kChanges added when it is not the colour itself.
    uint16_t EntryFor(uint32_t key)
    {
        uint32_t slot = FirstSlot(key, bits_);
        while (keys_[slot] != kNoKey) {
            if (keys_[slot] == key)
                return indices_[slot];
            slot = (slot + 1) & Mask();
        }
        keys_[slot] = key;
        indices_[slot] = Search(key);
        const uint16_t found = indices_[slot];
        if (size_t(++count_) * 2 > keys_.size())
            Resize(bits_ + 1);
        return found;
    }
    uint32_t Colours() const { return colours_; }
    double Largest() const { return largest_; }

private:
    uint16_t Search(uint32_t key)
    {
        const int exact = fitter_.ExactIndex(ColourOf(key));
        if (exact >= 0)
            return uint16_t(exact);
        const auto [index, distance] = fitter_.NearestIndex(ColourOf(key));
        largest_ = std::max(largest_, distance);
        ++colours_;
        return uint16_t(index | kChanges);
    }
    uint32_t Mask() const { return uint32_t(keys_.size() - 1); }
    void Resize(int bits)
    {
        std::vector<uint32_t> oldKeys(size_t(1) << bits, kNoKey);
        std::vector<uint16_t> oldIndices(oldKeys.size());
        oldKeys.swap(keys_);
        oldIndices.swap(indices_);
        bits_ = bits;
        for (size_t i = 0; i < oldKeys.size(); ++i) {
            if (oldKeys[i] == kNoKey)
                continue;
            uint32_t slot = FirstSlot(oldKeys[i], bits_);
            while (keys_[slot] != kNoKey)
                slot = (slot + 1) & Mask();
            keys_[slot] = oldKeys[i];
            indices_[slot] = oldIndices[i];
        }
    }

    const PaletteFitter &fitter_;
    std::vector<uint32_t> keys_;
    std::vector<uint16_t> indices_;
    int bits_ = 0;
    uint32_t count_ = 0;
    uint32_t colours_ = 0;
    double largest_ = 0;
};

// The copy, with the car's palette, its rows top to bottom in memory of its own.
FittedBitmap EmptyCopy(const Picture &picture, const std::vector<Colour> &carPalette)
{
    FittedBitmap fitted;
    const size_t bytes = size_t(picture.width) * picture.height;
    fitted.storage = SystemMemory(bytes);
    fitted.storage.SetSize(bytes);
    fitted.copy = BorrowRows(picture.width, picture.height, carPalette, fitted.storage.Data(),
                             ptrdiff_t(picture.width));
    return fitted;
}

uint8_t *CopyRow(FittedBitmap &fitted, uint32_t y)
{
    return fitted.storage.Data() + size_t(y) * fitted.copy.width;
}

} // namespace

PaletteFitter::PaletteFitter(std::vector<Colour> carPalette)
    : palette_(std::move(carPalette)), exactKeys_(size_t(1) << kExactSlotBits, kNoKey),
      exactIndices_(exactKeys_.size())
{
    if (palette_.empty())
        throw ImageFileError("the car's palette holds no colour");
    if (palette_.size() > size_t(kMaxPaletteColours))
        palette_.resize(kMaxPaletteColours);
    for (size_t i = 0; i < palette_.size(); ++i) {
        const LabColour lab = ToLab(palette_[i]);
        lab_.push_back(Lab{lab.l, lab.a, lab.b, uint8_t(i)});
        const uint32_t key = KeyOf(palette_[i]);
        uint32_t slot = FirstSlot(key, kExactSlotBits);
        while (exactKeys_[slot] != kNoKey && exactKeys_[slot] != key)
            slot = (slot + 1) & (exactKeys_.size() - 1);
        if (exactKeys_[slot] == key)
            continue; // the first entry of a colour is the one a colour is given
        exactKeys_[slot] = key;
        exactIndices_[slot] = uint8_t(i);
    }
    std::sort(lab_.begin(), lab_.end(), [](const Lab &x, const Lab &y) { return x.l < y.l; });
}

int PaletteFitter::ExactIndex(Colour colour) const
{
    const uint32_t key = KeyOf(colour);
    uint32_t slot = FirstSlot(key, kExactSlotBits);
    while (exactKeys_[slot] != kNoKey) {
        if (exactKeys_[slot] == key)
            return exactIndices_[slot];
        slot = (slot + 1) & (exactKeys_.size() - 1);
    }
    return -1;
}

std::pair<uint8_t, double> PaletteFitter::NearestIndex(Colour colour) const
{
    // The search starts at the entries of about the same lightness and goes both ways until the
    // difference in lightness alone is larger than the best distance found: no entry beyond can be
    // nearer. Of entries equally near, the first in the palette wins.
    const LabColour lab = ToLab(colour);
    const auto start = std::lower_bound(lab_.begin(), lab_.end(), lab.l,
                                        [](const Lab &entry, double l) { return entry.l < l; });
    double bestSquare = -1;
    uint8_t best = 0;
    auto consider = [&](const Lab &entry) {
        const double dl = lab.l - entry.l;
        const double da = lab.a - entry.a;
        const double db = lab.b - entry.b;
        const double square = dl * dl + da * da + db * db;
        if (bestSquare < 0 || square < bestSquare || (square == bestSquare && entry.index < best)) {
            bestSquare = square;
            best = entry.index;
        }
    };
    auto beyond = [&](const Lab &entry) {
        const double dl = lab.l - entry.l;
        return bestSquare >= 0 && dl * dl > bestSquare;
    };
    auto up = start;
    auto down = start;
    bool upOpen = up != lab_.end();
    bool downOpen = down != lab_.begin();
    while (upOpen || downOpen) {
        if (upOpen) {
            if (beyond(*up)) {
                upOpen = false;
            } else {
                consider(*up);
                upOpen = ++up != lab_.end();
            }
        }
        if (downOpen) {
            if (beyond(*(down - 1))) {
                downOpen = false;
            } else {
                consider(*--down);
                downOpen = down != lab_.begin();
            }
        }
    }
    return {best, std::sqrt(bestSquare)};
}

namespace {

PaletteMisfit MisfitOfPaletted(uint16_t bits, const PaletteFit &fit)
{
    if (bits != 8)
        return PaletteMisfit::NotEightBit;
    if (fit.differingEntries == 0)
        return PaletteMisfit::None;
    return fit.changedPixels > 0 ? PaletteMisfit::ColoursMissing : PaletteMisfit::EntriesDiffer;
}

// How many pixels use each entry. Four tables take turns, so that a run of pixels of one entry does
// not wait on one counter; that halves the time of this pass over a car picture's flat areas.
std::array<uint64_t, 256> EntryUses(const Picture &picture)
{
    std::array<std::array<uint32_t, 256>, 4> counts{};
    std::array<uint64_t, 256> uses{};
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t *row = picture.Row(y);
        uint32_t x = 0;
        for (; x + 4 <= picture.width; x += 4) {
            ++counts[0][row[x]];
            ++counts[1][row[x + 1]];
            ++counts[2][row[x + 2]];
            ++counts[3][row[x + 3]];
        }
        for (; x < picture.width; ++x)
            ++counts[0][row[x]];
        // A row holds at most 2^27 pixels, which a 32-bit counter takes; the rows add up in 64 bits.
        for (size_t i = 0; i < uses.size(); ++i) {
            uses[i] += uint64_t(counts[0][i]) + counts[1][i] + counts[2][i] + counts[3][i];
            counts[0][i] = counts[1][i] = counts[2][i] = counts[3][i] = 0;
        }
    }
    return uses;
}

// For a paletted bitmap every pixel of an entry goes the same way: the entries are judged once, from
// how many pixels use each, and the copy only re-indexes.
FittedBitmap FitPaletted(const PaletteFitter &fitter, const Picture &picture, uint16_t bits,
                         const std::string &name)
{
    const std::array<uint64_t, 256> uses = EntryUses(picture);
    for (size_t i = picture.palette.size(); i < uses.size(); ++i)
        if (uses[i] > 0)
            throw ImageFileError(name + ": damaged bitmap (a pixel uses colour " + std::to_string(i) +
                                 " of a palette of only " + std::to_string(picture.palette.size()) +
                                 " colours)");
    const std::vector<Colour> &car = fitter.CarPalette();
    std::array<uint8_t, 256> entryOf{};
    PaletteFit fit;
    fit.bitsPerPixel = bits;
    ColourCache nearest(fitter);
    for (size_t i = 0; i < uses.size(); ++i) {
        if (uses[i] == 0)
            continue;
        const Colour colour = picture.palette[i]; // the reader has checked every index
        if (i < car.size() && car[i] == colour) {
            entryOf[i] = uint8_t(i);
            continue;
        }
        ++fit.differingEntries;
        const int exact = fitter.ExactIndex(colour);
        if (exact >= 0) {
            entryOf[i] = uint8_t(exact);
            continue;
        }
        entryOf[i] = uint8_t(nearest.EntryFor(KeyOf(colour)));
        fit.changedPixels += uses[i];
    }
    fit.changedColours = nearest.Colours();
    fit.largestChange = nearest.Largest();
    fit.misfit = MisfitOfPaletted(bits, fit);
    if (fit.Fits()) {
        FittedBitmap fitted;
        fitted.fit = fit;
        return fitted;
    }
    FittedBitmap fitted = EmptyCopy(picture, car);
    fitted.fit = fit;
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t *row = picture.Row(y);
        uint8_t *target = CopyRow(fitted, y);
        for (uint32_t x = 0; x < picture.width; ++x)
            target[x] = entryOf[row[x]];
    }
    return fitted;
}

// Neighbouring pixels mostly share a colour: a run of one colour is looked up once, among the
// colours met before, and written at once; only a colour met for the first time is searched for.
FittedBitmap FitTrueColour(const PaletteFitter &fitter, const Picture &picture, uint16_t bits)
{
    FittedBitmap fitted = EmptyCopy(picture, fitter.CarPalette());
    ColourCache colours(fitter);
    uint64_t changedPixels = 0;
    const uint32_t width = picture.width;
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t *row = picture.Row(y);
        uint8_t *target = CopyRow(fitted, y);
        for (uint32_t x = 0; x < width;) {
            const uint32_t key = KeyAt(row + 3 * size_t(x));
            uint32_t end = x + 1;
            while (end < width && KeyAt(row + 3 * size_t(end)) == key)
                ++end;
            const uint16_t entry = colours.EntryFor(key);
            std::memset(target + x, uint8_t(entry), end - x);
            if ((entry & ColourCache::kChanges) != 0)
                changedPixels += end - x;
            x = end;
        }
    }
    fitted.fit.misfit = PaletteMisfit::NotEightBit;
    fitted.fit.bitsPerPixel = bits;
    fitted.fit.changedPixels = changedPixels;
    fitted.fit.changedColours = colours.Colours();
    fitted.fit.largestChange = colours.Largest();
    return fitted;
}

} // namespace

FittedBitmap PaletteFitter::Fit(ByteView bitmap, const std::string &name) const
{
    const BmpLayout layout = ReadBmpLayout(bitmap, name, CheckDimensions);
    // Uncompressed 8-bit rows are judged where they lie, the count of each entry's uses checking
    // the indices on the way; the codec's reader would first run over every pixel for that alone.
    if (layout.bitsPerPixel == 8 && layout.compression == 0) {
        const ptrdiff_t stride = ptrdiff_t((uint64_t(layout.width) * 8 + 31) / 32 * 4);
        const uint8_t *pixels = bitmap.data + layout.pixelOffset;
        const Picture picture = layout.topDown
                                    ? BorrowRows(layout.width, layout.height, layout.palette, pixels, stride)
                                    : BorrowRows(layout.width, layout.height, layout.palette,
                                                 pixels + ptrdiff_t(layout.height - 1) * stride, -stride);
        return FitPaletted(*this, picture, 8, name);
    }
    const Picture picture = ReadBmp(bitmap, name);
    return picture.IsPaletted() ? FitPaletted(*this, picture, layout.bitsPerPixel, name)
                                : FitTrueColour(*this, picture, layout.bitsPerPixel);
}

std::vector<Colour> PaletteOfBitmap(ByteView bitmap, const std::string &name)
{
    BmpLayout layout = ReadBmpLayout(bitmap, name, CheckDimensions);
    if (layout.palette.empty())
        throw ImageFileError(name + ": a bitmap of " + std::to_string(layout.bitsPerPixel) +
                             " bits a pixel, which holds no palette");
    return std::move(layout.palette);
}

double ColourDistance(Colour a, Colour b)
{
    const LabColour first = ToLab(a);
    const LabColour second = ToLab(b);
    return std::sqrt((first.l - second.l) * (first.l - second.l) +
                     (first.a - second.a) * (first.a - second.a) +
                     (first.b - second.b) * (first.b - second.b));
}

std::vector<uint32_t> CopyPixels(const FittedBitmap &fitted)
{
    const Picture &copy = fitted.copy;
    std::vector<uint32_t> pixels(size_t(copy.width) * copy.height);
    std::array<uint32_t, 256> shown{};
    for (size_t i = 0; i < copy.palette.size(); ++i)
        shown[i] = 0xFF000000u | KeyOf(copy.palette[i]);
    for (uint32_t y = 0; y < copy.height; ++y) {
        const uint8_t *row = copy.Row(y);
        uint32_t *target = pixels.data() + size_t(y) * copy.width;
        for (uint32_t x = 0; x < copy.width; ++x)
            target[x] = shown[row[x]];
    }
    return pixels;
}

std::vector<uint32_t> MarkedPixels(const FittedBitmap &fitted, ByteView bitmap, const std::string &name,
                                   uint32_t mark)
{
    // A pixel changed where the bitmap's own colour is not the colour the copy gives it.
    std::vector<uint32_t> pixels = CopyPixels(fitted);
    const BmpLayout layout = ReadBmpLayout(bitmap, name, CheckDimensions);
    if (layout.width != fitted.copy.width || layout.height != fitted.copy.height)
        throw ImageFileError(name + ": not the bitmap that the copy was made of");
    std::vector<uint32_t> original(pixels.size());
    DecodeBmp(bitmap, layout, name, Rgb32Rows{original.data(), ptrdiff_t(layout.width)});
    for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] != original[i])
            pixels[i] = mark;
    return pixels;
}

} // namespace imagefiles
