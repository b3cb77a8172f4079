#include "PaletteFit.h"

#include "BmpFile.h"

#include <algorithm>
#include <array>
#include <cmath>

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

// The entry found for each colour that the car's palette lacks, so that a colour is searched for
// once however many pixels hold it; counts those colours and keeps the largest distance. Open
// addressing, grown whenever it is half full.
class NearestCache {
public:
    explicit NearestCache(const PaletteFitter &fitter) : fitter_(fitter) { Resize(12); }

    uint8_t IndexFor(uint32_t key)
    {
        uint32_t slot = FirstSlot(key, bits_);
        while (keys_[slot] != kNoKey) {
            if (keys_[slot] == key)
                return indices_[slot];
            slot = (slot + 1) & Mask();
        }
        const auto [index, distance] = fitter_.NearestIndex(ColourOf(key));
        keys_[slot] = key;
        indices_[slot] = index;
        largest_ = std::max(largest_, distance);
        if (++colours_ * 2 > keys_.size())
            Resize(bits_ + 1);
        return index;
    }
    uint32_t Colours() const { return colours_; }
    double Largest() const { return largest_; }

private:
    uint32_t Mask() const { return uint32_t(keys_.size() - 1); }
    void Resize(int bits)
    {
        std::vector<uint32_t> oldKeys(size_t(1) << bits, kNoKey);
        std::vector<uint8_t> oldIndices(oldKeys.size());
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
    std::vector<uint8_t> indices_;
    int bits_ = 0;
    uint32_t colours_ = 0;
    double largest_ = 0;
};

// The copy's storage: the car's palette, and room for the marks of changed pixels.
FittedBitmap EmptyCopy(const Picture &picture, const std::vector<Colour> &carPalette)
{
    FittedBitmap fitted;
    fitted.copy = MakePicture(picture.width, picture.height, carPalette.size());
    fitted.copy.palette = carPalette;
    fitted.changed.resize(size_t(picture.width) * picture.height);
    return fitted;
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
        lab_.push_back(Lab{lab.l, lab.a, lab.b});
        const uint32_t key = KeyOf(palette_[i]);
        uint32_t slot = FirstSlot(key, kExactSlotBits);
        while (exactKeys_[slot] != kNoKey && exactKeys_[slot] != key)
            slot = (slot + 1) & (exactKeys_.size() - 1);
        if (exactKeys_[slot] == key)
            continue; // the first entry of a colour is the one a colour is given
        exactKeys_[slot] = key;
        exactIndices_[slot] = uint8_t(i);
    }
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
    const LabColour lab = ToLab(colour);
    size_t best = 0;
    double bestSquare = -1;
    for (size_t i = 0; i < lab_.size(); ++i) {
        const double dl = lab.l - lab_[i].l;
        const double da = lab.a - lab_[i].a;
        const double db = lab.b - lab_[i].b;
        const double square = dl * dl + da * da + db * db;
        if (bestSquare < 0 || square < bestSquare) {
            bestSquare = square;
            best = i;
        }
    }
    return {uint8_t(best), std::sqrt(bestSquare)};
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

// For a paletted bitmap every pixel of an entry goes the same way: the entries are judged once, from
// how many pixels use each, and the copy only re-indexes.
FittedBitmap FitPaletted(const PaletteFitter &fitter, const Picture &picture, uint16_t bits)
{
    std::array<uint64_t, 256> uses{};
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t *row = picture.Row(y);
        for (uint32_t x = 0; x < picture.width; ++x)
            ++uses[row[x]];
    }
    const std::vector<Colour> &car = fitter.CarPalette();
    std::array<uint8_t, 256> entryOf{};
    std::array<uint8_t, 256> changes{};
    PaletteFit fit;
    fit.bitsPerPixel = bits;
    NearestCache nearest(fitter);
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
        entryOf[i] = nearest.IndexFor(KeyOf(colour));
        changes[i] = 1;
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
        uint8_t *target = fitted.copy.StoredRow(y);
        uint8_t *marks = fitted.changed.data() + size_t(y) * picture.width;
        for (uint32_t x = 0; x < picture.width; ++x) {
            target[x] = entryOf[row[x]];
            marks[x] = changes[row[x]];
        }
    }
    return fitted;
}

// Neighbouring pixels mostly share a colour: the last one's entry is kept, and only another colour
// is looked up, first among the palette's own colours, then among those already searched for.
FittedBitmap FitTrueColour(const PaletteFitter &fitter, const Picture &picture, uint16_t bits)
{
    FittedBitmap fitted = EmptyCopy(picture, fitter.CarPalette());
    NearestCache nearest(fitter);
    uint32_t lastKey = kNoKey;
    uint8_t lastEntry = 0;
    uint8_t lastChanged = 0;
    uint64_t changedPixels = 0;
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t *pixel = picture.Row(y);
        uint8_t *target = fitted.copy.StoredRow(y);
        uint8_t *marks = fitted.changed.data() + size_t(y) * picture.width;
        for (uint32_t x = 0; x < picture.width; ++x, pixel += 3) {
            const uint32_t key = KeyAt(pixel);
            if (key != lastKey) {
                lastKey = key;
                const int exact = fitter.ExactIndex(ColourOf(key));
                lastChanged = exact < 0 ? 1 : 0;
                lastEntry = exact < 0 ? nearest.IndexFor(key) : uint8_t(exact);
            }
            target[x] = lastEntry;
            marks[x] = lastChanged;
            changedPixels += lastChanged;
        }
    }
    fitted.fit.misfit = PaletteMisfit::NotEightBit;
    fitted.fit.bitsPerPixel = bits;
    fitted.fit.changedPixels = changedPixels;
    fitted.fit.changedColours = nearest.Colours();
    fitted.fit.largestChange = nearest.Largest();
    return fitted;
}

} // namespace

FittedBitmap PaletteFitter::Fit(ByteView bitmap, const std::string &name) const
{
    const uint16_t bits = ReadBmpLayout(bitmap, name, CheckDimensions).bitsPerPixel;
    const Picture picture = ReadBmp(bitmap, name);
    return picture.IsPaletted() ? FitPaletted(*this, picture, bits) : FitTrueColour(*this, picture, bits);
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
    return std::sqrt((first.l - second.l) * (first.l - second.l) + (first.a - second.a) * (first.a - second.a) +
                     (first.b - second.b) * (first.b - second.b));
}

namespace {
std::vector<uint32_t> PixelsOfCopy(const FittedBitmap &fitted, const uint32_t *mark)
{
    const Picture &copy = fitted.copy;
    std::vector<uint32_t> pixels(size_t(copy.width) * copy.height);
    std::array<uint32_t, 256> shown{};
    for (size_t i = 0; i < copy.palette.size(); ++i)
        shown[i] = 0xFF000000u | KeyOf(copy.palette[i]);
    for (uint32_t y = 0; y < copy.height; ++y) {
        const uint8_t *row = copy.Row(y);
        const size_t first = size_t(y) * copy.width;
        for (uint32_t x = 0; x < copy.width; ++x)
            pixels[first + x] = mark && fitted.changed[first + x] != 0 ? *mark : shown[row[x]];
    }
    return pixels;
}
} // namespace

std::vector<uint32_t> CopyPixels(const FittedBitmap &fitted)
{
    return PixelsOfCopy(fitted, nullptr);
}

std::vector<uint32_t> MarkedPixels(const FittedBitmap &fitted, uint32_t mark)
{
    return PixelsOfCopy(fitted, &mark);
}

} // namespace imagefiles
