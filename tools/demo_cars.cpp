// livrix-demo-cars: draws the fourteen car pictures of the demo as 8-bit bitmaps into a folder.
//
//   livrix-demo-cars FOLDER
//
// Each picture is a side view of a racing car in its team's two colours, with its number on the
// side pod: simple shapes on a 16-colour palette, so that the converter keeps them paletted.

#include "BmpFile.h"
#include "imagefiles/FileIo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace imagefiles;

namespace {

constexpr uint32_t kWidth = 256;
constexpr uint32_t kHeight = 128;

// Palette slots; the team's two colours go into kBody and kAccent.
enum Ink : uint8_t {
    kSky,
    kAsphalt,
    kLine,
    kShadow,
    kTyre,
    kRim,
    kDark,
    kWhite,
    kHelmet,
    kBody,
    kAccent,
    kInks
};

struct Team {
    const char *name;
    Colour body;
    Colour accent;
};

Colour Rgb(uint8_t red, uint8_t green, uint8_t blue)
{
    return Colour{blue, green, red};
}

const Team kTeams[] = {
    {"BENETTON", Rgb(20, 90, 170), Rgb(0, 160, 80)},   {"FERRARI", Rgb(200, 20, 20), Rgb(255, 220, 0)},
    {"FOOTWORK", Rgb(230, 230, 230), Rgb(30, 30, 30)}, {"JORDAN", Rgb(0, 110, 80), Rgb(20, 60, 160)},
    {"LARROUS", Rgb(30, 40, 120), Rgb(220, 30, 30)},   {"LIGIER", Rgb(30, 70, 200), Rgb(250, 250, 250)},
    {"LOTUS", Rgb(0, 120, 60), Rgb(250, 210, 0)},      {"MCLAREN", Rgb(235, 235, 235), Rgb(210, 20, 30)},
    {"MINARDI", Rgb(250, 200, 0), Rgb(20, 20, 20)},    {"PACIFIC", Rgb(40, 150, 210), Rgb(250, 250, 250)},
    {"SAUBER", Rgb(25, 25, 35), Rgb(0, 90, 200)},      {"SIMTEK", Rgb(120, 40, 150), Rgb(20, 20, 20)},
    {"TYRRELL", Rgb(240, 240, 240), Rgb(0, 60, 150)},  {"WILLIAMS", Rgb(20, 50, 130), Rgb(240, 240, 240)},
};

// Three by five pixel digits, one row a number, the leftmost pixel in the highest of three bits.
const uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

struct Point {
    int x;
    int y;
};

// Drawing on a paletted picture; everything outside the picture is clipped away.
class Canvas {
public:
    explicit Canvas(Picture &picture) : picture_(picture) {}

    void Plot(int x, int y, uint8_t ink)
    {
        if (x >= 0 && y >= 0 && uint32_t(x) < picture_.width && uint32_t(y) < picture_.height)
            picture_.StoredRow(uint32_t(y))[x] = ink;
    }

    // Left and top inclusive, right and bottom exclusive.
    void Rect(int left, int top, int right, int bottom, uint8_t ink)
    {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                Plot(x, y, ink);
    }

    // Half a pixel more radius rounds the outline instead of leaving lone pixels at its four tips.
    void Ellipse(int cx, int cy, int rx, int ry, uint8_t ink)
    {
        const double a = rx + 0.5;
        const double b = ry + 0.5;
        for (int y = -ry; y <= ry; ++y)
            for (int x = -rx; x <= rx; ++x)
                if ((x / a) * (x / a) + (y / b) * (y / b) <= 1.0)
                    Plot(cx + x, cy + y, ink);
    }

    // Fills the pixels whose centres lie inside the polygon (even-odd rule).
    void Polygon(const std::vector<Point> &corners, uint8_t ink)
    {
        for (int y = 0; y < int(picture_.height); ++y) {
            const double centre = y + 0.5;
            std::vector<double> crossings;
            for (size_t i = 0; i < corners.size(); ++i) {
                const Point a = corners[i];
                const Point b = corners[(i + 1) % corners.size()];
                if ((a.y <= centre) != (b.y <= centre))
                    crossings.push_back(a.x + (centre - a.y) * (b.x - a.x) / double(b.y - a.y));
            }
            std::sort(crossings.begin(), crossings.end());
            for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
                const int from = int(std::lround(crossings[i]));
                const int to = int(std::lround(crossings[i + 1]));
                for (int x = from; x < to; ++x)
                    Plot(x, y, ink);
            }
        }
    }

    void Number(const std::string &digits, int left, int top, int scale, uint8_t ink)
    {
        for (const char digit : digits) {
            for (int row = 0; row < 5; ++row)
                for (int column = 0; column < 3; ++column)
                    if (kDigits[digit - '0'][row] & (4 >> column))
                        Rect(left + column * scale, top + row * scale, left + (column + 1) * scale,
                             top + (row + 1) * scale, ink);
            left += 4 * scale;
        }
    }

private:
    Picture &picture_;
};

void DrawCar(Canvas &canvas, int number)
{
    canvas.Rect(0, 0, kWidth, 86, kSky);
    canvas.Rect(0, 86, kWidth, kHeight, kAsphalt);
    canvas.Rect(0, 118, kWidth, 121, kLine);
    canvas.Ellipse(130, 110, 112, 6, kShadow);

    canvas.Rect(14, 34, 34, 80, kAccent); // rear wing end plate
    canvas.Rect(8, 28, 42, 37, kBody);    // rear wing
    canvas.Polygon({{30, 74},
                    {60, 60},
                    {92, 56},
                    {100, 40},
                    {118, 40},
                    {126, 58},
                    {160, 64},
                    {236, 82},
                    {250, 90},
                    {250, 97},
                    {30, 97}},
                   kBody);
    canvas.Rect(40, 84, 200, 91, kAccent); // side pod stripe
    canvas.Ellipse(142, 62, 16, 5, kDark); // cockpit
    canvas.Ellipse(139, 55, 7, 7, kHelmet);
    canvas.Rect(142, 52, 148, 57, kDark); // visor
    canvas.Rect(214, 96, 254, 103, kAccent);
    canvas.Rect(242, 86, 252, 103, kAccent);

    for (const Point wheel : {Point{62, 96}, Point{206, 98}}) {
        const int radius = wheel.x < 128 ? 22 : 18;
        canvas.Ellipse(wheel.x, wheel.y, radius, radius, kTyre);
        canvas.Ellipse(wheel.x, wheel.y, radius / 2 - 2, radius / 2 - 2, kRim);
        canvas.Ellipse(wheel.x, wheel.y, 3, 3, kDark);
    }

    const std::string digits = std::to_string(number);
    const int scale = 3;
    const int textWidth = int(digits.size()) * 4 * scale - scale;
    canvas.Rect(158, 70, 187, 91, kWhite);
    canvas.Number(digits, 172 - textWidth / 2, 73, scale, kDark);
}

Picture CarPicture(const Team &team, int number)
{
    Picture picture = MakePicture(kWidth, kHeight, kInks);
    const Colour fixedInks[] = {Rgb(170, 210, 240), Rgb(105, 105, 110), Rgb(230, 230, 230),
                                Rgb(70, 70, 75),    Rgb(20, 20, 20),    Rgb(150, 150, 155),
                                Rgb(40, 40, 45),    Rgb(255, 255, 255), Rgb(240, 200, 30)};
    std::copy(std::begin(fixedInks), std::end(fixedInks), picture.palette.begin());
    picture.palette[kBody] = team.body;
    picture.palette[kAccent] = team.accent;
    Canvas canvas(picture);
    DrawCar(canvas, number);
    return picture;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || argv[1][0] == '\0') {
        std::fputs("usage: livrix-demo-cars FOLDER\n", stderr);
        return 2;
    }
    std::string folder = argv[1];
    if (folder.back() != '/')
        folder += '/';
    try {
        int number = 1;
        for (const Team &team : kTeams) {
            OutputFile out(folder + team.name + ".bmp", true);
            WriteBmp(CarPicture(team, number++), out);
            out.Commit();
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "livrix-demo-cars: %s\n", error.what());
        return 1;
    }
    return 0;
}
