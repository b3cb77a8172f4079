#include "PaletteFit.h"

#include "BmpFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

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
// it is half full, up to 2^17 slots; a picture of more colours than that gets a table of all 2^24
// colours instead (32 MB), which no growing of the other could undercut.
class ColourCache {
public:
    static constexpr uint16_t kChanges = 0x100; // beside the entry: the colour changes

    explicit ColourCache(const PaletteFitter &fitter) : fitter_(fitter) { Resize(12); }

    // The entry for the colour `key`, with kChanges added when it is not the colour itself.
    uint16_t EntryFor(uint32_t key)
    {
        if (!everyColour_.empty()) {
            uint16_t &entry = everyColour_[key];
            if (entry == kUnknown)
                entry = Search(key);
            return entry;
        }
        uint32_t slot = FirstSlot(key, bits_);
        while (keys_[slot] != kNoKey) {
            if (keys_[slot] == key)
                return indices_[slot];
            slot = (slot + 1) & Mask();
        }
        keys_[slot] = key;
        indices_[slot] = Search(key);
        const uint16_t found = indices_[slot];
        if (size_t(++count_) * 2 > keys_.size()) {
            if (bits_ < kMostSlotBits)
                Resize(bits_ + 1);
            else
                TakeEveryColour();
        }
        return found;
    }
    uint32_t Colours() const { return colours_; }
    double Largest() const { return largest_; }

private:
    static constexpr int kMostSlotBits = 17;
    static constexpr uint16_t kUnknown = 0xFFFF; // no entry with kChanges comes near it

    void TakeEveryColour()
    {
        everyColour_.assign(size_t(1) << 24, kUnknown);
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] != kNoKey)
                everyColour_[keys_[i]] = indices_[i];
        keys_ = {};
        indices_ = {};
    }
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
    std::vector<uint16_t> everyColour_; // by colour key, once there are too many for the slots
    int bits_ = 0;
    uint32_t count_ = 0;
    uint32_t colours_ = 0;
    double largest_ = 0;
};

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

// The end of the run of pixels equal to row[x] that starts at x. Eight pixels are compared at once,
// as one 64-bit word against the pixel repeated; the first that differs is the lowest differing
// byte of a little-endian word.
uint32_t RunEnd(const uint8_t *row, uint32_t x, uint32_t width)
{
    uint32_t end = x + 1;
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint64_t repeated = row[x] * 0x0101010101010101ull;
    for (; end + 8 <= width; end += 8) {
        uint64_t word;
        std::memcpy(&word, row + end, sizeof word);
        if (const uint64_t differs = word ^ repeated; differs != 0)
            return end + uint32_t(__builtin_ctzll(differs) / 8);
    }
#endif
    while (end < width && row[end] == row[x])
        ++end;
    return end;
}

// The end of the run of 3-byte pixels of the colour `key` that starts at x. Where the run goes on,
// eight pixels are compared at once, as three 64-bit words against the pixel repeated.
uint32_t TrueColourRunEnd(const uint8_t *row, uint32_t x, uint32_t width, uint32_t key)
{
    uint32_t end = x + 1;
    if (end + 8 <= width && KeyAt(row + 3 * size_t(end)) == key) {
        uint64_t repeated[3];
        auto *bytes = reinterpret_cast<uint8_t *>(repeated);
        for (size_t i = 0; i < sizeof repeated; i += 3)
            std::memcpy(bytes + i, row + 3 * size_t(x), 3);
        for (; end + 8 <= width; end += 8) {
            uint64_t words[3];
            std::memcpy(words, row + 3 * size_t(end), sizeof words);
            if (words[0] != repeated[0] || words[1] != repeated[1] || words[2] != repeated[2])
                break;
        }
    }
    while (end < width && KeyAt(row + 3 * size_t(end)) == key)
        ++end;
    return end;
}

// A paletted bitmap, fed row by row. Every pixel of an entry goes the same way, so each entry is
// judged once, before the first row: its entry in the car's palette, and whether and how far its
// colour changes. The rows are then only counted and re-indexed, a run of one entry at a time; what
// the bitmap's pixels use decides at the end.
class PalettedFitting {
public:
    PalettedFitting(const PaletteFitter &fitter, const BmpLayout &layout, std::string name)
        : fitter_(fitter), palette_(layout.palette), bits_(layout.bitsPerPixel), name_(std::move(name))
    {
        const std::vector<Colour> &car = fitter.CarPalette();
        for (size_t i = 0; i < palette_.size(); ++i) {
            const Colour colour = palette_[i];
            differs_[i] = !(i < car.size() && car[i] == colour);
            const int exact = differs_[i] ? fitter.ExactIndex(colour) : int(i);
            if (exact >= 0) {
                entryOf_[i] = uint8_t(exact);
                continue;
            }
            const auto [index, distance] = fitter.NearestIndex(colour);
            entryOf_[i] = index;
            distance_[i] = distance;
            changes_[i] = true;
        }
        fitted_.copy.width = layout.width;
        fitted_.copy.height = layout.height;
        fitted_.storage = SystemMemory(size_t(layout.width) * layout.height);
        fitted_.storage.SetSize(size_t(layout.width) * layout.height);
    }

    // Row y of the picture, counted from the top, one palette index a pixel.
    void Row(const uint8_t *row, uint32_t y)
    {
        const uint32_t width = fitted_.copy.width;
        uint8_t *target = fitted_.storage.Data() + size_t(y) * width;
        for (uint32_t x = 0; x < width;) {
            const uint32_t end = RunEnd(row, x, width);
            uses_[row[x]] += end - x;
            std::memset(target + x, entryOf_[row[x]], end - x);
            x = end;
        }
    }

    FittedBitmap Finish()
    {
        for (size_t i = palette_.size(); i < uses_.size(); ++i)
            if (uses_[i] > 0)
                throw ImageFileError(name_ + ": damaged bitmap (a pixel uses colour " + std::to_string(i) +
                                     " of a palette of only " + std::to_string(palette_.size()) +
                                     " colours)");
        PaletteFit &fit = fitted_.fit;
        fit.bitsPerPixel = bits_;
        std::vector<uint32_t> changed;
        for (size_t i = 0; i < palette_.size(); ++i) {
            if (uses_[i] == 0)
                continue;
            fit.differingEntries += differs_[i] ? 1 : 0;
            if (!changes_[i])
                continue;
            fit.changedPixels += uses_[i];
            fit.largestChange = std::max(fit.largestChange, distance_[i]);
            changed.push_back(KeyOf(palette_[i]));
        }
        std::sort(changed.begin(), changed.end());
        fit.changedColours = uint32_t(std::unique(changed.begin(), changed.end()) - changed.begin());
        fit.misfit = MisfitOfPaletted(bits_, fit);
        if (fit.Fits())
            return FittedBitmap{fit, Picture(), SystemMemory()};
        fitted_.copy = BorrowRows(fitted_.copy.width, fitted_.copy.height, fitter_.CarPalette(),
                                  fitted_.storage.Data(), ptrdiff_t(fitted_.copy.width));
        return std::move(fitted_);
    }

private:
    const PaletteFitter &fitter_;
    std::vector<Colour> palette_;
    uint16_t bits_;
    std::string name_;
    std::array<uint8_t, 256> entryOf_{};
    std::array<bool, 256> differs_{};
    std::array<bool, 256> changes_{};
    std::array<double, 256> distance_{};
    std::array<uint64_t, 256> uses_{};
    FittedBitmap fitted_;
};

// A true-colour bitmap, fed row by row as blue, green and red bytes. Neighbouring pixels mostly
// share a colour: a run of one colour is looked up once, among the colours met before, and written
// at once; only a colour met for the first time is searched for.
class TrueColourFitting {
public:
    TrueColourFitting(const PaletteFitter &fitter, const BmpLayout &layout)
        : fitter_(fitter), colours_(fitter)
    {
        fitted_.fit.misfit = PaletteMisfit::NotEightBit;
        fitted_.fit.bitsPerPixel = layout.bitsPerPixel;
        fitted_.storage = SystemMemory(size_t(layout.width) * layout.height);
        fitted_.storage.SetSize(size_t(layout.width) * layout.height);
        fitted_.copy = BorrowRows(layout.width, layout.height, fitter.CarPalette(), fitted_.storage.Data(),
                                  ptrdiff_t(layout.width));
    }

    void Row(const uint8_t *row, uint32_t y)
    {
        const uint32_t width = fitted_.copy.width;
        uint8_t *target = fitted_.storage.Data() + size_t(y) * width;
        for (uint32_t x = 0; x < width;) {
            const uint32_t key = KeyAt(row + 3 * size_t(x));
            const uint32_t end = TrueColourRunEnd(row, x, width, key);
            const uint16_t entry = colours_.EntryFor(key);
            std::memset(target + x, uint8_t(entry), end - x);
            if ((entry & ColourCache::kChanges) != 0)
                fitted_.fit.changedPixels += end - x;
            x = end;
        }
    }

    FittedBitmap Finish()
    {
        fitted_.fit.changedColours = colours_.Colours();
        fitted_.fit.largestChange = colours_.Largest();
        return std::move(fitted_);
    }

private:
    const PaletteFitter &fitter_;
    ColourCache colours_;
    FittedBitmap fitted_;
};

template <typename Fitting> FittedBitmap FeedPicture(Fitting &&fitting, const Picture &picture)
{
    for (uint32_t y = 0; y < picture.height; ++y)
        fitting.Row(picture.Row(y), y);
    return fitting.Finish();
}

// Uncompressed 8 and 24-bit rows, the pixel forms that the fittings take as stored.
bool TakenAsStored(const BmpLayout &layout)
{
    return layout.compression == 0 && (layout.bitsPerPixel == 8 || layout.bitsPerPixel == 24);
}

FittedBitmap
FitLayout(const PaletteFitter &fitter, const BmpLayout &layout, const std::string &name,
          const std::function<void(const std::function<void(const uint8_t *, uint32_t)> &)> &rows)
{
    if (layout.bitsPerPixel == 8) {
        PalettedFitting fitting(fitter, layout, name);
        rows([&fitting](const uint8_t *row, uint32_t y) { fitting.Row(row, y); });
        return fitting.Finish();
    }
    TrueColourFitting fitting(fitter, layout);
    rows([&fitting](const uint8_t *row, uint32_t y) { fitting.Row(row, y); });
    return fitting.Finish();
}

// The rows of an uncompressed bitmap held whole in memory, in the order they are stored.
void RowsInMemory(ByteView bitmap, const BmpLayout &layout,
                  const std::function<void(const uint8_t *, uint32_t)> &row)
{
    const uint64_t stride = BmpRowStride(layout);
    for (uint32_t line = 0; line < layout.height; ++line)
        row(bitmap.data + layout.pixelOffset + line * stride,
            layout.topDown ? line : layout.height - 1 - line);
}

} // namespace

FittedBitmap PaletteFitter::Fit(ByteView bitmap, const std::string &name) const
{
    const BmpLayout layout = ReadBmpLayout(bitmap, name, CheckDimensions);
    if (TakenAsStored(layout))
        return FitLayout(*this, layout, name, [&](const auto &row) { RowsInMemory(bitmap, layout, row); });
    // Every other kind is decoded by the codec's reader into indices or 24-bit pixels first.
    const Picture picture = ReadBmp(bitmap, name);
    if (picture.IsPaletted())
        return FeedPicture(PalettedFitting(*this, layout, name), picture);
    BmpLayout decoded = layout;
    decoded.bitsPerPixel = 24;
    FittedBitmap fitted = FeedPicture(TrueColourFitting(*this, decoded), picture);
    fitted.fit.bitsPerPixel = layout.bitsPerPixel;
    return fitted;
}

FittedBitmap PaletteFitter::FitFile(const std::string &path, const std::string &name) const
{
    BitmapFile file(path);
    const BmpLayout layout = file.Layout(name);
    if (!TakenAsStored(layout)) {
        const SystemMemory bytes = ReadWholeFile(path, MaxBmpFileBytes());
        return Fit(bytes.View(), name);
    }
    return FitLayout(*this, layout, name, [&](const auto &row) { file.Rows(layout, name, row); });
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
